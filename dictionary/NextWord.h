#pragma once

#include <string_view>

#include "DictionaryFile.h"
#include "IoResult.h"

// Reads the file's next word into `word` with raising steps; false once no line is left:
// for (std::string_view word; nextWord(file, word);) ...
[[nodiscard]] inline bool nextWord(DictionaryFile& file, std::string_view& word) {
    bool end = false;
    check(file.atEnd(end));
    if (end) return false;
    check(file.readWord(word));
    return true;
}

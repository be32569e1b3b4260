#include <optional>
#include <string>
#include <string_view>

#include "Commands.h"
#include "DictionaryFile.h"
#include "FileName.h"
#include "ListFill.h"
#include "Warnings.h"

namespace {

// Why no dictionary line can hold the word, if none can: it would be cut on reading, split into
// several lines, or is not Windows-1251 at all.
std::optional<std::string_view> refusalOf(const std::optional<std::string>& word) {
    if (!word || word->find_first_of("\r\n") != std::string::npos) return warning::kWordInvalid;
    if (word->size() > kWordLimit) return warning::kWordTooLong;
    return std::nullopt;
}

bool fileHolds(DictionaryFile& file, std::string_view word) {
    bool present = false;
    // The scan reads to the end even after a match, so a read failure anywhere is reported.
    for (bool end = false; check(file.atEnd(end)), !end;) {
        std::string_view line;
        check(file.readWord(line));
        if (line == word) present = true;
    }
    check(file.close());
    return present;
}

void append(const std::string& fileName, std::string_view word, FileSystem& fileSystem) {
    DictionaryFile file(fileName, fileSystem);
    const IoResult opened = file.openForAppending();
    // Only a file that is not there is created; any other failure to append is the user's to see,
    // so an existing dictionary is never emptied.
    if (opened == kFileNotFound) {
        check(file.create());
    } else {
        check(opened);
    }
    check(file.writeWord(word));
    check(file.close());
}

}  // namespace

void addWord(WindowState& window, FileSystem& fileSystem) {
    const std::optional<std::string> word = window.word();
    if (const auto refusal = refusalOf(word)) {
        window.showWarning(*refusal);
        return;
    }
    const std::string fileName = dictionaryFileName(window.dictionaryName());
    DictionaryFile file(fileName, fileSystem);
    // A dictionary that has no file gets none from Add: it needs to exist first, even empty.
    if (file.openForReading().failed()) return;
    if (fileHolds(file, *word)) {
        window.showWarning(warning::kWordPresent);
    } else {
        append(fileName, *word, fileSystem);
    }
    reloadWordList(window, fileSystem);
}

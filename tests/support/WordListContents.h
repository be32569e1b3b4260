#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "list/WordList.h"

// The list's words in list order, for comparing a whole list at once.
[[nodiscard]] inline std::vector<std::string> entriesOf(const WordList& list) {
    std::vector<std::string> words;
    words.reserve(list.count());
    for (std::size_t i = 0; i < list.count(); ++i) words.emplace_back(list.at(i));
    return words;
}

// A batch of `words` in the order given, to merge into a list.
[[nodiscard]] inline WordBatch batchOf(const std::vector<std::string>& words) {
    WordBatch batch;
    for (const std::string& word : words) batch.add(word);
    return batch;
}

// Lists `words` among the entries.
inline void listWords(WordList& list, const std::vector<std::string>& words) { list.merge(batchOf(words)); }

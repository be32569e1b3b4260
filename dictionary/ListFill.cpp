#include "ListFill.h"

#include <algorithm>

#include "FileName.h"

namespace {
// Reserving the arena from the file size saves regrowing it; past this, a file is mostly long lines
// whose tails are skipped, and the arena grows as words come.
constexpr std::uint64_t kReserveLimit = std::uint64_t{64} * 1024 * 1024;
}  // namespace

void readIntoList(DictionaryFile& file, const std::string& fileName, WordList& list) {
    WordBatch batch;
    batch.reserveBytes(static_cast<std::size_t>(std::min(file.openedSize(), kReserveLimit)));
    try {
        for (bool end = false; check(file.atEnd(end)), !end;) {
            std::string_view word;
            check(file.readWord(word));
            batch.add(word);
        }
        check(file.close());
    } catch (...) {
        list.merge(std::move(batch), fileName, false);
        throw;
    }
    list.merge(std::move(batch), fileName, true);
}

void reloadWordList(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    list.clear();
    const std::string fileName = dictionaryFileName(window.dictionaryName());
    DictionaryFile file(fileName, fileSystem);
    check(file.openForReading());
    readIntoList(file, fileName, list);
}

#include "ListFill.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FileName.h"
#include "NextWord.h"

namespace {
// Reserving the arena from the file size saves regrowing it; past this, a file is mostly long lines
// whose tails are skipped, and the arena grows as words come.
constexpr std::uint64_t kReserveLimit = std::uint64_t{64} * 1024 * 1024;

// After this many words, the rest of the file is taken to have lines of the same mean length and
// room is made for all its words at once: one block, where growing by doubling would copy the list
// several times and leave the discarded blocks with the allocator.
constexpr std::size_t kSampleWords = 4096;

std::size_t expectedWords(std::uint64_t fileBytes, const WordBatch& sample) {
    // A one-byte line end and a margin make this an overestimate for LF and CR LF files alike; the
    // room that no word takes is never touched, so it costs address space, not memory.
    const std::uint64_t sampleBytes = sample.bytes() + sample.size();
    const std::uint64_t words = fileBytes * sample.size() / sampleBytes;
    return static_cast<std::size_t>(words + words / 32);
}
}  // namespace

void readIntoList(DictionaryFile& file, WordList& list) {
    WordBatch batch;
    batch.reserveBytes(static_cast<std::size_t>(std::min(file.openedSize(), kReserveLimit)));
    try {
        for (std::string_view word; nextWord(file, word);) {
            batch.add(word);
            if (batch.size() == kSampleWords) batch.reserveWords(expectedWords(file.openedSize(), batch));
        }
        check(file.close());
    } catch (...) {
        list.merge(std::move(batch), file.identity(), false);
        throw;
    }
    list.merge(std::move(batch), file.identity(), true);
}

void reloadWordList(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    list.clear();
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    check(file.openForReading());
    readIntoList(file, list);
}

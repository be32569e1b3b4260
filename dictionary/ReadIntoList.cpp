#include "ReadIntoList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "BlockSize.h"
#include "LineCursor.h"

namespace {

// Fills a batch with the words of a file's bytes, which it reads straight into the batch: the words
// stay where they lie, among the line ends, and only an entry is made for each. Lines much longer
// than their words would leave the batch holding the whole file, so once what lies between the words
// outweighs them, the words read since are packed together and the rest is given up.
class BatchFiller {
  public:
    BatchFiller(DictionaryFile& file, WordBatch& batch) : file_(file), batch_(batch) {}

    // Reads the next block and lists the words of its whole lines; false once the file has ended and
    // every word is listed.
    bool readBlock() {
        if (lines_.atFileEnd()) return false;
        batch_.cut(lines_.shortenUnfinishedLine(batch_.data()));
        char* const into = batch_.room(kBlockSize);
        std::size_t got = 0;
        check(file_.readBytes(into, kBlockSize, got));
        batch_.grow(got);
        read_ += got;
        lines_.arrived(batch_.data(), batch_.bytes(), got == 0);
        lines_.takeWords(batch_.data(), [&](std::size_t offset, std::size_t length) {
            batch_.addWordAt(offset, length);
            wordBytes_ += length;
        });
        if (!reservedWords_) reserveWords();
        if (wasteful()) pack();
        return true;
    }

  private:
    // After the first lines, the rest of the file is taken to have lines of the same mean length, and
    // room is made for all its words at once: one block, where growing by doubling would copy the
    // entries several times. A margin makes this an overestimate; room that no word takes is never
    // touched, so it costs address space, not memory.
    void reserveWords() {
        if (batch_.size() == 0) return;
        const double words = static_cast<double>(file_.openedSize()) * static_cast<double>(batch_.size()) /
                             static_cast<double>(read_) * (33.0 / 32.0);
        batch_.reserveWords(
            static_cast<std::size_t>(std::min(words, double{std::numeric_limits<std::uint32_t>::max()})));
        reservedWords_ = true;
    }

    // Whether the bytes since the last packing hold more besides their words than the words and their
    // line ends take, by more than a block: packing then costs little beside the reading.
    [[nodiscard]] bool wasteful() const {
        const std::size_t words = batch_.size() - firstUnpacked_;
        const std::size_t besides = lines_.next() - packedEnd_ - wordBytes_;
        return besides > wordBytes_ + 2 * words + kBlockSize;
    }

    void pack() {
        const std::size_t end = batch_.packWordsFrom(firstUnpacked_, packedEnd_);
        char* const bytes = batch_.data();
        std::memmove(bytes + end, bytes + lines_.next(), lines_.size() - lines_.next());
        lines_.movedTo(end);
        batch_.cut(lines_.size());
        packedEnd_ = end;
        firstUnpacked_ = batch_.size();
        wordBytes_ = 0;
    }

    DictionaryFile& file_;
    WordBatch& batch_;
    LineCursor lines_;
    std::uint64_t read_ = 0;
    bool reservedWords_ = false;
    // The bytes before packedEnd_ are packed words; the words from the firstUnpacked_th on are not,
    // and take wordBytes_.
    std::size_t packedEnd_ = 0;
    std::size_t firstUnpacked_ = 0;
    std::size_t wordBytes_ = 0;
};

// A reader holds no lock, so another program may write the file while it is read. A read that saw it
// change is made again, as many times as this in all; one that never sees the file settle is not
// whole.
constexpr int kReadAttempts = 3;

void readOnce(DictionaryFile& file, WordBatch& batch) {
    // The whole file, as it is; room that the file does not fill is never touched.
    batch.reserveBytes(static_cast<std::size_t>(
        std::min<std::uint64_t>(file.openedSize() + kBlockSize, std::numeric_limits<std::uint32_t>::max())));
    BatchFiller filler(file, batch);
    while (filler.readBlock()) {
    }
    check(file.close());
}

}  // namespace

bool readIntoBatch(DictionaryFile& file, WordBatch& batch) {
    for (int attempt = 1;; ++attempt) {
        readOnce(file, batch);
        // A file that cannot be opened again leaves the words of the last read.
        if (file.readOneVersion() || attempt == kReadAttempts || file.openForReading().failed()) {
            return file.readOneVersion();
        }
        batch = WordBatch();
    }
}

void readIntoList(DictionaryFile& file, WordList& list, WhenCancelled whenCancelled) {
    // A list that cannot hold the words is told to the user as the dictionary's failure.
    try {
        WordBatch batch;
        bool whole = false;
        try {
            whole = readIntoBatch(file, batch);
        } catch (const CommandCancelled&) {
            if (whenCancelled == WhenCancelled::KeepWordsRead)
                list.merge(std::move(batch), file.identity(), false);
            throw;
        } catch (...) {
            list.merge(std::move(batch), file.identity(), false);
            throw;
        }
        list.merge(std::move(batch), file.identity(), whole);
    } catch (const EListTooLarge&) {
        check(kDictionaryTooLarge);
    }
}

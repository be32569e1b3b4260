#include "commands/ReadIntoList.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "commands/CommandProgress.h"
#include "commands/EInOutError.h"
#include "commands/SlicedRead.h"
#include "files/BlockSize.h"
#include "files/LineCursor.h"

namespace {

// The batch as the place that a file is read into: each block goes straight after the bytes it holds,
// so the words stay where they lie, among the line ends, and only an entry is made for each.
class BatchBytes {
  public:
    explicit BatchBytes(WordBatch& batch) : batch_(batch) {}

    [[nodiscard]] LineCursor& lines() { return lines_; }
    [[nodiscard]] char* bytes() { return batch_.data(); }
    [[nodiscard]] std::span<char> roomForBlock() {
        batch_.cut(lines_.size());
        return {batch_.room(kBlockSize), kBlockSize};
    }
    void grow(std::size_t got) {
        batch_.grow(got);
        read_ += got;
    }

    // How many of the file's bytes were read.
    [[nodiscard]] std::uint64_t read() const { return read_; }

  private:
    WordBatch& batch_;
    LineCursor lines_;
    std::uint64_t read_ = 0;
};

// Fills a batch with the words of a file, read into the batch's own bytes. Lines much longer than
// their words would leave the batch holding the whole file, so once what lies between the words
// outweighs them, the words read since are packed together and the rest is given up.
class BatchFiller {
  public:
    BatchFiller(FileScan& scan, WordBatch& batch) : scan_(scan), batch_(batch), bytes_(batch) {}

    // Reads the file to its end.
    void fill() {
        for (bool ended = false; !ended;) {
            ended = check(scan_.readLines(bytes_, [&](std::size_t offset, std::size_t length) {
                batch_.addWordAt(offset, length);
                wordBytes_ += length;
            }));
            if (!reservedWords_) reserveWords();
            if (wasteful()) pack();
        }
    }

  private:
    // After the first lines, the rest of the file is taken to have lines of the same mean length, and
    // room is made for all its words at once: one block, where growing by doubling would copy the
    // entries several times. A margin makes this an overestimate; room that no word takes is never
    // touched, and is given back after the read.
    void reserveWords() {
        if (batch_.size() == 0) return;
        const double words = static_cast<double>(scan_.openedSize()) * static_cast<double>(batch_.size()) /
                             static_cast<double>(bytes_.read()) * (33.0 / 32.0);
        batch_.reserveWords(
            static_cast<std::size_t>(std::min(words, double{std::numeric_limits<std::uint32_t>::max()})));
        reservedWords_ = true;
    }

    // Whether the bytes since the last packing hold more besides their words than the words and their
    // line ends take, by more than a block: packing then costs little beside the reading.
    [[nodiscard]] bool wasteful() {
        const std::size_t words = batch_.size() - firstUnpacked_;
        const std::size_t besides = bytes_.lines().next() - packedEnd_ - wordBytes_;
        return besides > wordBytes_ + 2 * words + kBlockSize;
    }

    void pack() {
        LineCursor& lines = bytes_.lines();
        const std::size_t end = batch_.packWordsFrom(firstUnpacked_, packedEnd_);
        char* const bytes = batch_.data();
        std::memmove(bytes + end, bytes + lines.next(), lines.size() - lines.next());
        lines.movedTo(end);
        batch_.cut(lines.size());
        packedEnd_ = end;
        firstUnpacked_ = batch_.size();
        wordBytes_ = 0;
    }

    FileScan& scan_;
    WordBatch& batch_;
    BatchBytes bytes_;
    bool reservedWords_ = false;
    // The bytes before packedEnd_ are packed words; the words from the firstUnpacked_th on are not,
    // and take wordBytes_.
    std::size_t packedEnd_ = 0;
    std::size_t firstUnpacked_ = 0;
    std::size_t wordBytes_ = 0;
};

// A reader holds no lock, so another program may write the file while it is read. A read that saw it
// change is made again, as many times as this in all, each after a pause twice as long as the last,
// which lets a burst of another program's writes pass; one that never sees the file settle fails.
constexpr int kReadAttempts = 8;
constexpr std::chrono::milliseconds kFirstPause{1};

// One read to the end, and the version it read.
Scanned readOnce(FileScan& scan, WordBatch& batch, CommandProgress& progress, WhenCancelled whenCancelled) {
    if (!readInSlices(scan, batch, progress, whenCancelled)) {
        // The whole file, as it is; room that the file does not fill is never touched, and is given
        // back after the read.
        batch.reserveBytes(static_cast<std::size_t>(std::min<std::uint64_t>(
            scan.openedSize() + kBlockSize, std::numeric_limits<std::uint32_t>::max())));
        BatchFiller(scan, batch).fill();
    }
    return check(scan.finish());
}

// Merges what a read gave into the window's list and tells the list's origin. A merge that fails
// leaves the list as it was, but no longer anyone's copy.
void listRead(WindowState& window, WordBatch&& batch, const FileIdentity& file, ListOrigin::Read read) {
    WordList& list = window.wordList();
    const bool intoEmptyList = list.count() == 0;
    try {
        list.merge(std::move(batch));
    } catch (const EListError&) {
        window.listOrigin().diverged();
        throw;
    }
    window.listOrigin().read(file, read, intoEmptyList);
}

}  // namespace

FileIdentity readIntoBatch(FileScan& scan, WordBatch& batch, CommandProgress& progress,
                           WhenCancelled whenCancelled) {
    for (int attempt = 1;; ++attempt) {
        if (const Scanned scanned = readOnce(scan, batch, progress, whenCancelled); scanned.oneVersion)
            return scanned.file;
        // The batch keeps the words of the last read, as a read that fails does.
        if (attempt == kReadAttempts) throw EInOutError(IoError::FileChanged);
        check(scan.openAgainAfter(kFirstPause * (1 << (attempt - 1))));
        batch = WordBatch();
    }
}

void readIntoList(FileScan& scan, WindowState& window, WhenCancelled whenCancelled) {
    using enum ListOrigin::Read;
    // A list that cannot hold the words is told to the user as the dictionary's failure.
    try {
        WordBatch batch;
        FileIdentity read;
        try {
            read = readIntoBatch(scan, batch, window.progress(), whenCancelled);
        } catch (const CommandCancelled&) {
            if (whenCancelled == WhenCancelled::KeepWordsRead)
                listRead(window, std::move(batch), scan.identity(), CutShort);
            throw;
        } catch (...) {
            listRead(window, std::move(batch), scan.identity(), CutShort);
            throw;
        }
        listRead(window, std::move(batch), read, Whole);
    } catch (const EListTooLarge&) {
        throw EInOutError(IoError::DictionaryTooLarge);
    }
}

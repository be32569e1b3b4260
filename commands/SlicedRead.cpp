#include "commands/SlicedRead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "commands/EInOutError.h"
#include "commands/Slicing.h"
#include "commands/WorkerTeam.h"
#include "files/BlockSize.h"
#include "files/SliceLines.h"
#include "list/WordBuckets.h"
#include "list/WordSort.h"

namespace {

// Whether `held` bytes of a file, whose `words` words take `wordBytes`, hold more besides those words
// than the words and their line ends take, by more than a few blocks: a read in order, which packs
// the words together as it goes, then takes far less memory. The threads add to the three counts one
// after another, so for a moment `held` may lag behind `wordBytes`: nothing is taken off it.
bool tooWasteful(std::size_t held, std::size_t wordBytes, std::size_t words) {
    return held > 2 * wordBytes + 2 * words + 16 * kBlockSize;
}

// A word as its offset among the batch's bytes and its length.
using Word = std::pair<std::size_t, std::size_t>;

// One slice of the file and how far its read came. The last slice of all is what the file holds past
// the size it had when opened, read once the others are. Slices read at once lie side by side, so
// each has cache lines of its own.
struct alignas(64) Slice {
    enum class Outcome { Unread, Whole, Ended, Failed };

    Slice(std::size_t begin, std::size_t end, bool first)
        : from(begin), to(end), held(begin), lines(begin, first) {}

    std::size_t from;
    std::size_t to;
    // The bytes from `from` up to here are read.
    std::size_t held;
    SliceLines lines;
    Outcome outcome = Outcome::Unread;
    std::optional<IoError> failure;
    std::size_t wordBytes = 0;
};

// Whether a part's words came in the list's order, and the last of them.
struct PartOrder {
    bool inOrder = true;
    std::optional<WordEntry> first;
    WordEntry last{};
};

class SlicedReader {
  public:
    SlicedReader(FileScan& scan, WordBatch& batch, CommandProgress& progress, WhenCancelled whenCancelled)
        : scan_(scan),
          batch_(batch),
          progress_(progress),
          dropWhenStopped_(whenCancelled == WhenCancelled::DropWordsRead) {}

    bool read(std::size_t sliceBytes);

  private:
    // Drops what was read, for a read in order from the file's start.
    bool readInOrderInstead();
    // Counts what a read of `got` bytes held, and gives up the read when that shows the lines too long.
    void noteRead(std::size_t got, std::size_t wordBytes, std::size_t words);
    void readSlices();
    void readSlice(Slice& slice, std::size_t part);
    // What the file holds past the size it had when opened.
    void readTail();
    // The number of the first slice not read whole: the read ends in it.
    [[nodiscard]] std::size_t lastKept() const;
    // Finds the words of the lines that run across slices, and of the last line where it has no line
    // end, and counts them with the parts they come first in.
    void joinLines(std::size_t last);
    // Whether the bytes hold so much besides their words that a read in order, which keeps only the
    // words, is needed.
    [[nodiscard]] bool wasteful(std::size_t last, std::size_t words) const;
    void placeWords(std::size_t last, WordEntry* entries, std::size_t words);
    [[nodiscard]] bool inOrder(std::size_t last) const;
    void sortBuckets(WordEntry* entries, std::size_t words);
    // Tells `progress_` of the words put in order; a stop there ends the read only where its words
    // are to be dropped, and is passed on at the end otherwise.
    void tellSorting(std::uint64_t done, std::uint64_t words);

    FileScan& scan_;
    WordBatch& batch_;
    CommandProgress& progress_;
    const bool dropWhenStopped_;
    // Started once the file's bytes have room.
    std::optional<WorkerTeam> team_;
    // Where the slices are read to: the batch's bytes, until the tail's read may move them.
    char* bytes_ = nullptr;
    std::vector<Slice> slices_;
    std::optional<WordBuckets> buckets_;
    // For each part, the word of the line that ends at its slice's first LF, coming before the
    // slice's own lines; and the file's last line, when it has no line end.
    std::vector<std::optional<Word>> joined_;
    std::optional<Word> lastLine_;
    std::vector<PartOrder> orders_;
    bool stopped_ = false;
    // What every thread has read so far, and whether that showed the lines too long for their words.
    std::atomic<std::size_t> heldBytes_{0};
    std::atomic<std::size_t> wordBytes_{0};
    std::atomic<std::size_t> wordsRead_{0};
    std::atomic<bool> wasteful_{false};
};

bool SlicedReader::readInOrderInstead() {
    batch_ = WordBatch();
    // Opened afresh, the file is read from its start again, and nothing read here counts against a
    // file without end.
    check(scan_.open());
    return false;
}

void SlicedReader::noteRead(std::size_t got, std::size_t wordBytes, std::size_t words) {
    // Lines far longer than their words would have the whole file held, where a read in order keeps
    // only the words: the read gives up as soon as the bytes read show it.
    const std::size_t held = heldBytes_ += got;
    if (tooWasteful(held, wordBytes_ += wordBytes, wordsRead_ += words)) wasteful_ = true;
}

bool SlicedReader::read(std::size_t sliceBytes) {
    const std::uint64_t size = scan_.openedSize();
    try {
        bytes_ = batch_.room(static_cast<std::size_t>(size));
        const std::size_t count = (size + sliceBytes - 1) / sliceBytes;
        slices_.reserve(count + 1);
        for (std::size_t k = 0; k < count; ++k) {
            slices_.emplace_back(
                k * sliceBytes, static_cast<std::size_t>(std::min<std::uint64_t>(size, (k + 1) * sliceBytes)),
                k == 0);
        }
        slices_.emplace_back(size, std::numeric_limits<std::size_t>::max(), false);
        buckets_.emplace(slices_.size());
        joined_.resize(slices_.size());
        orders_.resize(slices_.size());
        team_.emplace(sortThreadCount());
    } catch (const std::exception&) {
        // No room for the file in one block, or for the slices' counts: a read in order may still keep
        // what the memory allows.
        batch_ = WordBatch();
        return false;
    }
    readSlices();
    if (wasteful_) return readInOrderInstead();
    const std::size_t read = lastKept();
    batch_.grow(slices_[read].held);
    if (read + 1 == slices_.size() && !stopped_) readTail();
    if (wasteful_) return readInOrderInstead();
    const std::size_t last = lastKept();
    joinLines(last);
    const Slice& final = slices_[last];
    const bool cut = final.outcome == Slice::Outcome::Failed || stopped_;
    buckets_->dropFrom(last + 1);
    const std::size_t words = buckets_->startPlacing();
    WordEntry* entries = nullptr;
    bool listed = cut || !wasteful(last, words);
    if (listed) {
        try {
            entries = batch_.entriesFor(words);
        } catch (const EListError&) {
            listed = false;
        }
    }
    if (!listed) {
        if (!stopped_) return readInOrderInstead();
        batch_ = WordBatch();
        throw CommandCancelled();
    }
    placeWords(last, entries, words);
    if (!inOrder(last)) sortBuckets(entries, words);
    batch_.markInOrder();
    if (stopped_) throw CommandCancelled();
    if (final.failure) throw EInOutError(*final.failure);
    return true;
}

void SlicedReader::readSlices() {
    std::atomic<std::size_t> next{0};
    const std::size_t count = slices_.size() - 1;
    try {
        team_->run(
            [&] {
                for (std::size_t k; (k = next++) < count && !team_->stopping();) readSlice(slices_[k], k);
            },
            [&] { scan_.tellProgress(); });
    } catch (const CommandCancelled&) {
        if (dropWhenStopped_) throw;
        stopped_ = true;
    }
}

void SlicedReader::readSlice(Slice& slice, std::size_t part) {
    char* const bytes = bytes_;
    std::size_t wordBytes = 0;
    std::size_t words = 0;
    const auto count = [&](std::size_t offset, std::size_t length) {
        buckets_->count(part, bytes + offset, length);
        wordBytes += length;
        ++words;
    };
    while (slice.held < slice.to) {
        if (team_->stopping() || wasteful_) return;
        const Result<std::size_t> read =
            scan_.readAt(bytes + slice.held, std::min(kBlockSize, slice.to - slice.held), slice.held);
        if (read.failed()) {
            slice.failure = read.error();
            slice.outcome = Slice::Outcome::Failed;
            return;
        }
        const std::size_t got = *read;
        if (got == 0) {
            slice.outcome = Slice::Outcome::Ended;
            return;
        }
        slice.held += got;
        const std::size_t wordBytesBefore = wordBytes;
        const std::size_t wordsBefore = words;
        slice.lines.arrived(bytes, slice.held, count);
        slice.wordBytes = wordBytes;
        noteRead(got, wordBytes - wordBytesBefore, words - wordsBefore);
    }
    slice.outcome = Slice::Outcome::Whole;
}

void SlicedReader::readTail() {
    Slice& tail = slices_.back();
    const std::size_t part = slices_.size() - 1;
    while (tail.outcome == Slice::Outcome::Unread) {
        try {
            scan_.tellProgress();
        } catch (const CommandCancelled&) {
            if (dropWhenStopped_) throw;
            stopped_ = true;
            return;
        }
        std::size_t got = 0;
        try {
            char* const room = batch_.room(kBlockSize);
            const Result<std::size_t> read = scan_.readAt(room, kBlockSize, tail.held);
            if (read.failed()) {
                tail.failure = read.error();
            } else {
                got = *read;
            }
        } catch (const EListTooLarge&) {
            tail.failure = IoError::DictionaryTooLarge;
        }
        if (tail.failure) {
            tail.outcome = Slice::Outcome::Failed;
        } else if (got == 0) {
            tail.outcome = Slice::Outcome::Ended;
        } else {
            batch_.grow(got);
            tail.held += got;
            char* const bytes = batch_.data();
            const std::size_t wordBytesBefore = tail.wordBytes;
            std::size_t words = 0;
            tail.lines.arrived(bytes, tail.held, [&](std::size_t offset, std::size_t length) {
                buckets_->count(part, bytes + offset, length);
                tail.wordBytes += length;
                ++words;
            });
            noteRead(got, tail.wordBytes - wordBytesBefore, words);
            if (wasteful_) return;
        }
    }
}

std::size_t SlicedReader::lastKept() const {
    std::size_t k = 0;
    while (k + 1 < slices_.size() && slices_[k].outcome == Slice::Outcome::Whole) ++k;
    return k;
}

void SlicedReader::joinLines(std::size_t last) {
    char* const bytes = batch_.data();
    std::size_t lineStart = slices_[0].lines.openLine();
    for (std::size_t k = 1; k <= last; ++k) {
        if (const auto lineEnd = slices_[k].lines.firstLineEnd()) {
            joined_[k] = wordOfLine(bytes, lineStart, *lineEnd, false);
            lineStart = slices_[k].lines.openLine();
        }
    }
    if (slices_[last].outcome == Slice::Outcome::Ended)
        lastLine_ = wordOfLine(bytes, lineStart, slices_[last].held, true);
    for (std::size_t k = 0; k <= last; ++k) {
        if (joined_[k]) buckets_->count(k, bytes + joined_[k]->first, joined_[k]->second);
    }
    if (lastLine_) buckets_->count(last, bytes + lastLine_->first, lastLine_->second);
}

bool SlicedReader::wasteful(std::size_t last, std::size_t words) const {
    std::size_t wordBytes = 0;
    for (std::size_t k = 0; k <= last; ++k) {
        wordBytes += slices_[k].wordBytes + (joined_[k] ? joined_[k]->second : 0);
    }
    return tooWasteful(slices_[last].held, wordBytes, words);
}

void SlicedReader::placeWords(std::size_t last, WordEntry* entries, std::size_t words) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> placed{0};
    const char* const bytes = batch_.data();
    const ByteOrder order{bytes};
    team_->run(
        [&] {
            for (std::size_t part; (part = next++) <= last && !team_->stopping();) {
                // Kept here, not in orders_, whose parts share cache lines with those of other threads.
                PartOrder seen;
                std::size_t count = 0;
                const auto place = [&](std::size_t offset, std::size_t length) {
                    const WordEntry entry{WordEntry::keyOf(bytes + offset, length),
                                          static_cast<std::uint32_t>(offset)};
                    if (count == 0) seen.first = entry;
                    // Without a branch on it: words in no order make it unforeseeable.
                    seen.inOrder &= count == 0 || !order(entry, seen.last);
                    seen.last = entry;
                    buckets_->place(part, entries, entry);
                    ++count;
                };
                if (joined_[part]) place(joined_[part]->first, joined_[part]->second);
                slices_[part].lines.walkAgain(batch_.data(), place);
                if (part == last && lastLine_) place(lastLine_->first, lastLine_->second);
                orders_[part] = seen;
                placed += count;
            }
        },
        [&] { tellSorting(placed / 2, words); });
}

bool SlicedReader::inOrder(std::size_t last) const {
    const ByteOrder order{batch_.data()};
    const WordEntry* before = nullptr;
    for (std::size_t part = 0; part <= last; ++part) {
        const PartOrder& seen = orders_[part];
        if (!seen.inOrder) return false;
        if (!seen.first) continue;
        if (before && order(*seen.first, *before)) return false;
        before = &seen.last;
    }
    return true;
}

void SlicedReader::sortBuckets(WordEntry* entries, std::size_t words) {
    const char* const bytes = batch_.data();
    std::atomic<std::size_t> sorted{0};
    // A bucket of more than this many entries is split a step at a time, and then its parts sorted one
    // by one while they are still in the caches: a thread looks out for a stop, and tells of its work,
    // every few milliseconds for any number of words.
    constexpr std::size_t kSplitFrom = std::size_t{1} << 16;
    struct Bucket {
        WordEntry* first;
        std::size_t size;
    };
    std::vector<Bucket> order;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t size = buckets_->bucketStart(b + 1) - buckets_->bucketStart(b);
        if (size > 1) order.push_back({entries + buckets_->bucketStart(b), size});
    }
    // The largest first, so that the threads end at about the same time.
    std::sort(order.begin(), order.end(), [](const Bucket& a, const Bucket& b) { return a.size > b.size; });
    // Room to split the large buckets through, one for each thread that can meet one, taken by a thread
    // as it meets its first; without memory for it, buckets are split in place. The room is made and
    // given back on this thread: a thread's first call on malloc gives it an arena of its own, which
    // reserves 64 MiB of address space at once, more than the budget's margin leaves where that space
    // is limited.
    const auto large = static_cast<std::size_t>(std::count_if(
        order.begin(), order.end(), [](const Bucket& bucket) { return bucket.size > kSplitFrom; }));
    std::vector<std::unique_ptr<WordEntry[]>> scratches(
        std::min(std::max<std::size_t>(team_->size(), 1), large));
    for (auto& scratch : scratches) scratch.reset(new (std::nothrow) WordEntry[order.front().size]);
    std::atomic<std::size_t> nextScratch{0};
    std::atomic<std::size_t> next{0};
    team_->run(
        [&] {
            std::optional<WordEntry*> scratch;
            for (std::size_t i; (i = next++) < order.size() && !team_->stopping();) {
                WordEntry* const first = order[i].first;
                const std::size_t size = order[i].size;
                if (size <= kSplitFrom) {
                    sortBucket(first, first + size, bytes);
                    sorted += size;
                    continue;
                }
                if (!scratch) {
                    const std::size_t mine = nextScratch++;
                    scratch = mine < scratches.size() ? scratches[mine].get() : nullptr;
                }
                // The split goes through its entries three times, for half the bucket's share.
                BucketSplit split(first, first + size, bytes, *scratch);
                while (const std::size_t went = split.step()) {
                    sorted += went / 6;
                    if (team_->stopping()) return;
                }
                for (std::size_t p = 0; p < split.parts() && !team_->stopping(); ++p) {
                    split.sortPart(p);
                    sorted += split.partSize(p) / 2;
                }
            }
        },
        [&] { tellSorting((words + sorted) / 2, words); });
}

void SlicedReader::tellSorting(std::uint64_t done, std::uint64_t words) {
    try {
        progress_.sorting(std::min(done, words), words);
    } catch (const CommandCancelled&) {
        if (dropWhenStopped_) throw;
        stopped_ = true;
    }
}

}  // namespace

bool readInSlices(FileScan& scan, WordBatch& batch, CommandProgress& progress, WhenCancelled whenCancelled) {
    const std::uint64_t size = scan.openedSize();
    if (!scan.readsInParts() || size > std::numeric_limits<std::uint32_t>::max()) return false;
    const std::optional<std::size_t> sliceBytes = sliceBytesFor(size);
    if (!sliceBytes) return false;
    return SlicedReader(scan, batch, progress, whenCancelled).read(*sliceBytes);
}

#include "list/WordSort.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "memory/SmallStackThread.h"

namespace {

using Entry = WordEntry;

std::atomic<unsigned> sortThreads{0};

// The most threads that read and sort on their own choice. Each of the first eight takes off nearly its
// share of the wait: on fifteen processors, ten million words open in 46 ms on eight, 80 ms on four,
// for 7 % more processor time; past eight each saves far less and costs more.
constexpr unsigned kMostThreads = 8;

// Below this many entries a range is finished by insertion sort: fewer passes than a radix step.
constexpr std::size_t kInsertionLimit = 48;

// From this many entries on, the buckets of the first byte are sorted on several threads.
constexpr std::size_t kSharedFrom = std::size_t{1} << 16;

void insertionSort(Entry* first, Entry* last, ByteOrder order) {
    for (Entry* next = first + 1; next < last; ++next) {
        const Entry entry = *next;
        Entry* place = next;
        for (; place > first && order(entry, place[-1]); --place) *place = place[-1];
        *place = entry;
    }
}

// The byte of an entry's key that radix level `level` sorts by (0 = the word's first byte).
std::size_t byteAt(const Entry& entry, std::uint32_t level) { return (entry.key >> (56 - 8 * level)) & 0xFF; }

using ByteCounts = std::array<std::size_t, 256>;

// Permutes the range at `first` in place so that the entries whose byte at `level` is `low`, then
// `low` + 1, ... up to `high` lie together, `count` of each, with no second buffer. Each round walks
// the part of every bucket not yet settled and swaps each entry there straight into the bucket it
// belongs to, which settles that place; what comes back is settled in a later round. The swaps of one
// walk do not wait on each other, so the memory can serve several at once, where following one cycle
// of the permutation waits for every entry in turn.
void distribute(Entry* first, const ByteCounts& count, std::uint32_t level, std::size_t low,
                std::size_t high) {
    std::array<std::size_t, 256> next{};
    std::array<std::size_t, 256> end{};
    std::size_t at = 0;
    for (std::size_t b = low; b <= high; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (bool unsettled = true; unsettled;) {
        unsettled = false;
        for (std::size_t b = low; b <= high; ++b) {
            const std::size_t walkEnd = end[b];
            for (std::size_t i = next[b]; i < walkEnd; ++i)
                std::swap(first[i], first[next[byteAt(first[i], level)]++]);
            unsettled = unsettled || next[b] != end[b];
        }
    }
}

// Ranges up to this many entries are distributed through a buffer on the stack, and larger ones
// through one of the caller's where there is one: two plain passes, which beat following the
// permutation's cycles while the range is in the cache, and far more once it is not, as the writes to
// each byte's place then do not wait for the memory.
constexpr std::size_t kScratchEntries = 4096;

void distributeThrough(Entry* scratch, Entry* first, Entry* last, const ByteCounts& count,
                       std::uint32_t level, std::size_t low, std::size_t high) {
    std::array<std::size_t, 256> next;
    std::size_t at = 0;
    for (std::size_t b = low; b <= high; ++b) {
        next[b] = at;
        at += count[b];
    }
    for (const Entry* entry = first; entry < last; ++entry) scratch[next[byteAt(*entry, level)]++] = *entry;
    std::copy(scratch, scratch + (last - first), first);
}

// Puts the range in order of the first byte of its keys, from `level` on, in which its entries
// differ, and returns that level, with each byte's count in `count`. Returns none when that finished
// the range: a short one is sorted outright, and one whose leading bytes are all equal goes to the full
// byte order, which then looks at the lengths and the bytes past the key.
std::optional<std::uint32_t> splitByFirstDifferingByte(Entry* first, Entry* last, std::uint32_t level,
                                                       ByteOrder order, ByteCounts& count,
                                                       Entry* scratch = nullptr) {
    const auto size = static_cast<std::size_t>(last - first);
    if (size < kInsertionLimit) {
        insertionSort(first, last, order);
        return std::nullopt;
    }
    // A byte that every entry shares orders nothing, so sorting starts at the first that differs.
    for (;; ++level) {
        if (level == WordEntry::kKeyBytes) {
            std::sort(first, last, order);
            return std::nullopt;
        }
        count.fill(0);
        for (const Entry* entry = first; entry < last; ++entry) ++count[byteAt(*entry, level)];
        if (count[byteAt(*first, level)] != size) break;
    }
    // Words use few of the byte values (a language's letters), so only the buckets between the
    // lowest and the highest used are walked.
    std::size_t low = 0;
    std::size_t high = 255;
    while (count[low] == 0) ++low;
    while (count[high] == 0) --high;
    if (size <= kScratchEntries) {
        std::array<Entry, kScratchEntries> onStack;
        distributeThrough(onStack.data(), first, last, count, level, low, high);
    } else if (scratch) {
        distributeThrough(scratch, first, last, count, level, low, high);
    } else {
        distribute(first, count, level, low, high);
    }
    return level;
}

// In-place MSD radix sort on the key's leading bytes, one byte per level from `level`.
void radixSort(Entry* first, Entry* last, std::uint32_t level, ByteOrder order) {
    ByteCounts count;
    const auto splitAt = splitByFirstDifferingByte(first, last, level, order, count);
    if (!splitAt) return;
    Entry* bucket = first;
    for (const std::size_t inBucket : count) {
        if (inBucket > 1) radixSort(bucket, bucket + inBucket, *splitAt + 1, order);
        bucket += inBucket;
    }
}

template <typename Task>
struct PartRun {
    const Task* task;
    unsigned part;

    static void* run(void* given) {
        const auto* const self = static_cast<const PartRun*>(given);
        (*self->task)(self->part);
        return nullptr;
    }
};

// Runs task(0) to task(parts - 1), each on a thread of its own but the last, which the calling thread
// runs. A part whose thread cannot be started (no memory, no thread left) runs on the calling thread
// instead, so the parts always all run. The tasks must not throw.
template <typename Task>
void runParts(unsigned parts, const Task& task) {
    std::vector<PartRun<Task>> runs;
    std::vector<pthread_t> helpers;
    bool started = true;
    try {
        runs.reserve(parts);
        helpers.reserve(parts);
    } catch (const std::bad_alloc&) {
        started = false;
    }
    for (unsigned part = 0; part + 1 < parts; ++part) {
        if (started) {
            // Room for both was made above, so neither allocates.
            PartRun<Task>& run = runs.emplace_back(PartRun<Task>{&task, part});
            pthread_t helper;
            if (startSmallStackThread(helper, &PartRun<Task>::run, &run)) {
                helpers.push_back(helper);
                continue;
            }
        }
        task(part);
    }
    task(parts - 1);
    for (const pthread_t helper : helpers) ::pthread_join(helper, nullptr);
}

// Splits the whole range by its first differing byte on one thread, in place, then shares the buckets
// out among threads in runs of about equal size, each sorted in place. A language's letters make
// buckets of a few percent of the words each, small enough that the levels below run in the caches.
// No second block of entries is needed at any point, and the result does not depend on the threads.
void sortSharingBuckets(Entry* first, Entry* last, ByteOrder order) {
    ByteCounts count;
    const auto splitAt = splitByFirstDifferingByte(first, last, 0, order, count);
    if (!splitAt) return;
    std::array<std::size_t, 257> start{};
    for (std::size_t b = 0; b < 256; ++b) start[b + 1] = start[b] + count[b];
    const std::size_t size = start[256];
    const unsigned parts = sortThreadCount();
    // A part takes the buckets that start within its share of the entries.
    const auto firstBucketOf = [&](unsigned part) {
        return static_cast<std::size_t>(
            std::lower_bound(start.begin(), start.end() - 1, size * part / parts) - start.begin());
    };
    runParts(parts, [&](unsigned part) {
        for (std::size_t b = firstBucketOf(part); b < firstBucketOf(part + 1); ++b) {
            if (count[b] > 1) radixSort(first + start[b], first + start[b + 1], *splitAt + 1, order);
        }
    });
}

}  // namespace

void setSortThreads(unsigned threads) { sortThreads = threads; }

unsigned sortThreadCount() {
    const unsigned told = sortThreads.load();
    return told != 0 ? told : std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads);
}

void sortBucket(WordEntry* first, WordEntry* last, const char* bytes) {
    if (last - first > 1) radixSort(first, last, 1, ByteOrder{bytes});
}

namespace {

// The entries a step of a split goes through: a few megabytes, some milliseconds.
constexpr std::size_t kSplitStep = std::size_t{1} << 18;

}  // namespace

BucketSplit::BucketSplit(WordEntry* first, WordEntry* last, const char* bytes, WordEntry* scratch)
    : first_(first), last_(last), order_{bytes}, scratch_(scratch) {}

std::size_t BucketSplit::step() {
    const auto size = static_cast<std::size_t>(last_ - first_);
    if (pass_ == Pass::Done) return 0;
    if (!scratch_ || size <= kScratchEntries) {
        // All at once: in place, or small enough for the caches.
        ByteCounts count;
        const auto level = splitByFirstDifferingByte(first_, last_, level_, order_, count, scratch_);
        if (level) {
            level_ = *level;
            for (std::size_t b = 0; b < 256; ++b) starts_[b + 1] = starts_[b] + count[b];
            split_ = true;
        }
        pass_ = Pass::Done;
        return size;
    }
    const std::size_t end = std::min(size, at_ + kSplitStep);
    const std::size_t went = end - at_;
    if (pass_ == Pass::Count) {
        for (const Entry* entry = first_ + at_; entry < first_ + end; ++entry)
            ++count_[byteAt(*entry, level_)];
        at_ = end;
        if (at_ < size) return went;
        at_ = 0;
        if (count_[byteAt(*first_, level_)] == size) {
            // A byte that every entry shares orders nothing: the next one is looked at.
            count_.fill(0);
            if (++level_ == WordEntry::kKeyBytes) {
                std::sort(first_, last_, order_);
                pass_ = Pass::Done;
            }
            return went;
        }
        for (std::size_t b = 0; b < 256; ++b) {
            starts_[b + 1] = starts_[b] + count_[b];
            next_[b] = starts_[b];
        }
        pass_ = Pass::Scatter;
        return went;
    }
    if (pass_ == Pass::Scatter) {
        for (const Entry* entry = first_ + at_; entry < first_ + end; ++entry)
            scratch_[next_[byteAt(*entry, level_)]++] = *entry;
    } else {
        std::copy(scratch_ + at_, scratch_ + end, first_ + at_);
    }
    at_ = end;
    if (at_ == size) {
        at_ = 0;
        split_ = pass_ == Pass::CopyBack;
        pass_ = pass_ == Pass::Scatter ? Pass::CopyBack : Pass::Done;
    }
    return went;
}

void BucketSplit::sortPart(std::size_t part) const {
    if (partSize(part) > 1) radixSort(first_ + starts_[part], first_ + starts_[part + 1], level_ + 1, order_);
}

void sortWords(WordEntries& entries, const char* bytes) {
    const ByteOrder order{bytes};
    Entry* const first = entries.data();
    Entry* const last = first + entries.size();
    if (entries.size() < kSharedFrom) return radixSort(first, last, 0, order);
    sortSharingBuckets(first, last, order);
}

#include "WordSort.h"

#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Entry = WordEntry;

std::atomic<unsigned> sortThreads{0};

// Below this many entries a range is finished by insertion sort: fewer passes than a radix step.
constexpr std::size_t kInsertionLimit = 48;

// From this many entries on, the first two bytes are sorted in one pass out of place: a pass on the
// first byte alone leaves buckets far larger than the caches.
constexpr std::size_t kTwoBytePassFrom = std::size_t{1} << 16;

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
// `low` + 1, ... up to `high` lie together, `count` of each. Each entry is swapped straight into its
// bucket, following the cycles of the permutation, so no second buffer is needed.
void distribute(Entry* first, const ByteCounts& count, std::uint32_t level, std::size_t low,
                std::size_t high) {
    std::array<Entry*, 256> next{};
    std::array<Entry*, 256> end{};
    Entry* at = first;
    for (std::size_t b = low; b <= high; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (std::size_t b = low; b <= high; ++b) {
        while (next[b] < end[b]) {
            Entry entry = *next[b];
            for (auto d = byteAt(entry, level); d != b; d = byteAt(entry, level)) {
                std::swap(entry, *next[d]++);
            }
            *next[b]++ = entry;
        }
    }
}

// Ranges up to this many entries are distributed through a buffer on the stack: two plain passes,
// which beat following the permutation's cycles while the range is in the cache.
constexpr std::size_t kScratchEntries = 4096;

void distributeThroughScratch(Entry* first, Entry* last, const ByteCounts& count, std::uint32_t level,
                              std::size_t low, std::size_t high) {
    std::array<Entry, kScratchEntries> scratch;
    std::array<std::size_t, 256> next;
    std::size_t at = 0;
    for (std::size_t b = low; b <= high; ++b) {
        next[b] = at;
        at += count[b];
    }
    for (const Entry* entry = first; entry < last; ++entry) scratch[next[byteAt(*entry, level)]++] = *entry;
    std::copy(scratch.begin(), scratch.begin() + (last - first), first);
}

// In-place MSD radix sort on the key's leading bytes, one byte per level from `level`. Ranges whose
// leading bytes are all equal go to the full byte order, which then looks at the lengths and the
// bytes past the key.
void radixSort(Entry* first, Entry* last, std::uint32_t level, ByteOrder order) {
    const auto size = static_cast<std::size_t>(last - first);
    if (size < kInsertionLimit) return insertionSort(first, last, order);
    ByteCounts count{};
    // A byte that every entry shares orders nothing, so sorting starts at the first that differs.
    for (;; ++level) {
        if (level == WordEntry::kKeyBytes) return std::sort(first, last, order);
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
        distributeThroughScratch(first, last, count, level, low, high);
    } else {
        distribute(first, count, level, low, high);
    }
    Entry* bucket = first;
    for (std::size_t b = low; b <= high; ++b) {
        if (count[b] > 1) radixSort(bucket, bucket + count[b], level + 1, order);
        bucket += count[b];
    }
}

// How many threads share a large sort: a few, as the machine has them, unless told otherwise.
unsigned threadCount() {
    const unsigned told = sortThreads.load();
    return told != 0 ? told : std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

// Runs task(0) to task(parts - 1), each on a thread of its own but the last, which the calling thread
// runs. A part whose thread cannot be started (no memory, no thread left) runs on the calling thread
// instead, so the parts always all run. The tasks must not throw.
template <typename Task>
void runParts(unsigned parts, const Task& task) {
    std::vector<std::thread> helpers;
    for (unsigned part = 0; part + 1 < parts; ++part) {
        try {
            helpers.emplace_back(task, part);
        } catch (const std::exception&) {
            task(part);
        }
    }
    task(parts - 1);
    for (std::thread& helper : helpers) helper.join();
}

// Sorts by the first two bytes, then each bucket in place from the third byte. The first pass counts
// and moves the entries into a second block, which then takes the first one's place. Each thread
// counts and moves a run of the entries of its own, into places that the counts of the runs before
// give, so the block comes out exactly as one thread would leave it; the buckets are then shared out
// in runs of about equal size. The result does not depend on the threads.
void sortByTwoBytesFirst(WordEntries& entries, ByteOrder order) {
    constexpr std::size_t kBuckets = std::size_t{1} << 16;
    const std::size_t size = entries.size();
    const unsigned parts = threadCount();
    const auto runOf = [&](unsigned part) { return size * part / parts; };
    const auto bucketOf = [](const Entry& entry) { return static_cast<std::size_t>(entry.key >> 48); };

    // places[part * kBuckets + b]: first the count of the part's entries in bucket b, then the place
    // where the next of them goes.
    std::vector<std::uint32_t> places(parts * kBuckets, 0);
    runParts(parts, [&](unsigned part) {
        std::uint32_t* const count = places.data() + part * kBuckets;
        for (std::size_t i = runOf(part); i < runOf(part + 1); ++i) ++count[bucketOf(entries[i])];
    });
    std::vector<std::uint32_t> start(kBuckets + 1, 0);
    std::uint32_t place = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        start[b] = place;
        for (unsigned part = 0; part < parts; ++part) {
            std::uint32_t& slot = places[part * kBuckets + b];
            place += std::exchange(slot, place);
        }
    }
    start[kBuckets] = place;
    // Each part's buckets end at the first that starts past its share of the entries. Worked out
    // before the entries move, so that no allocation can fail once they have.
    std::vector<std::size_t> firstBucket(parts + 1, kBuckets);
    firstBucket[0] = 0;
    for (unsigned part = 1; part < parts; ++part) {
        firstBucket[part] = static_cast<std::size_t>(
            std::lower_bound(start.begin(), start.end() - 1, runOf(part)) - start.begin());
    }

    WordEntries sorted;
    sorted.resize(size);
    runParts(parts, [&](unsigned part) {
        std::uint32_t* const next = places.data() + part * kBuckets;
        for (std::size_t i = runOf(part); i < runOf(part + 1); ++i)
            sorted[next[bucketOf(entries[i])]++] = entries[i];
    });
    entries.swap(sorted);
    WordEntries().swap(sorted);

    Entry* const first = entries.data();
    runParts(parts, [&](unsigned part) {
        for (std::size_t b = firstBucket[part]; b < firstBucket[part + 1]; ++b) {
            if (start[b + 1] - start[b] > 1) radixSort(first + start[b], first + start[b + 1], 2, order);
        }
    });
}

}  // namespace

void setSortThreads(unsigned threads) { sortThreads = threads; }

void sortWords(WordEntries& entries, const char* bytes) {
    const ByteOrder order{bytes};
    Entry* const first = entries.data();
    Entry* const last = first + entries.size();
    if (entries.size() < kTwoBytePassFrom) return radixSort(first, last, 0, order);
    sortByTwoBytesFirst(entries, order);
}

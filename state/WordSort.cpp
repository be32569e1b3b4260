#include "WordSort.h"

#include <array>
#include <utility>
#include <vector>

namespace {

using Entry = WordEntry;

// Below this many entries a range is finished by insertion sort: fewer passes than a radix step.
constexpr std::size_t kInsertionLimit = 24;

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
    distribute(first, count, level, low, high);
    Entry* bucket = first;
    for (std::size_t b = low; b <= high; ++b) {
        if (count[b] > 1) radixSort(bucket, bucket + count[b], level + 1, order);
        bucket += count[b];
    }
}

// Sorts by the first two bytes in one counting pass and one pass that moves every entry into a second
// block, which then takes the first one's place; each bucket is then sorted in place from the third
// byte.
void sortByTwoBytesFirst(WordEntries& entries, ByteOrder order) {
    constexpr std::size_t kBuckets = std::size_t{1} << 16;
    std::vector<std::uint32_t> start(kBuckets + 1, 0);
    for (const Entry& entry : entries) ++start[(entry.key >> 48) + 1];
    for (std::size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
    WordEntries sorted;
    sorted.resize(entries.size());
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (const Entry& entry : entries) sorted[next[entry.key >> 48]++] = entry;
    }
    entries.swap(sorted);
    WordEntries().swap(sorted);
    Entry* const first = entries.data();
    for (std::size_t b = 0; b < kBuckets; ++b) {
        if (start[b + 1] - start[b] > 1) radixSort(first + start[b], first + start[b + 1], 2, order);
    }
}

}  // namespace

void sortWords(WordEntries& entries, const char* bytes) {
    const ByteOrder order{bytes};
    Entry* const first = entries.data();
    Entry* const last = first + entries.size();
    // A file in order, as Delete writes it, needs no sorting; the check ends at the first pair out of
    // order, so it costs next to nothing on any other file.
    if (std::is_sorted(first, last, order)) return;
    if (entries.size() < kTwoBytePassFrom) return radixSort(first, last, 0, order);
    sortByTwoBytesFirst(entries, order);
}

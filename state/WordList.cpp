#include "WordList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace {

using Entry = WordEntry;

constexpr std::size_t kArenaLimit = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void failInsert() { throw EListError("Unable to insert a line"); }

[[noreturn]] void failIndex(std::ptrdiff_t position) {
    throw EListError("List index out of bounds (" + std::to_string(position) + ")");
}

std::uint64_t prefixOf(std::string_view word) {
    std::uint64_t prefix = 0;
    const std::size_t n = std::min<std::size_t>(word.size(), 8);
    for (std::size_t i = 0; i < 8; ++i) {
        prefix <<= 8;
        if (i < n) prefix |= static_cast<unsigned char>(word[i]);
    }
    return prefix;
}

// Byte order over words kept in `arena`. Equal prefixes with one word at most eight bytes long mean
// that word is a prefix of the other, so the lengths decide.
struct ByteOrder {
    const char* arena;

    bool operator()(const Entry& a, const Entry& b) const {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const std::uint32_t shorter = std::min(a.length, b.length);
        if (shorter > 8) {
            const int c = std::memcmp(arena + a.offset + 8, arena + b.offset + 8, shorter - 8);
            if (c != 0) return c < 0;
        }
        return a.length < b.length;
    }
};

// Below this many entries a range is finished by insertion sort: fewer passes than a radix step.
constexpr std::size_t kInsertionLimit = 24;

void insertionSort(Entry* first, Entry* last, ByteOrder order) {
    for (Entry* next = first + 1; next < last; ++next) {
        const Entry entry = *next;
        Entry* place = next;
        for (; place > first && order(entry, place[-1]); --place) *place = place[-1];
        *place = entry;
    }
}

// The byte of an entry's prefix that radix level `level` sorts by (0 = the word's first byte).
std::size_t byteAt(const Entry& entry, int level) { return (entry.prefix >> (56 - 8 * level)) & 0xFF; }

using ByteCounts = std::array<std::size_t, 256>;

// Permutes the range at `first` in place so that the entries whose byte at `level` is `low`, then
// `low` + 1, ... up to `high` lie together, `count` of each. Each entry is swapped straight into its
// bucket, following the cycles of the permutation, so no second buffer is needed.
void distribute(Entry* first, const ByteCounts& count, int level, std::size_t low, std::size_t high) {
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

// In-place MSD radix sort on the prefix, one byte per level from `level`. Ranges whose prefixes are
// all equal go to the full byte order, which then compares the bytes past the prefix.
void radixSort(Entry* first, Entry* last, int level, ByteOrder order) {
    const auto size = static_cast<std::size_t>(last - first);
    if (size < kInsertionLimit) return insertionSort(first, last, order);
    ByteCounts count{};
    // A byte that every entry shares orders nothing, so sorting starts at the first that differs.
    for (;; ++level) {
        if (level == 8) return std::sort(first, last, order);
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

// Appends `word` to `arena` and makes room in `entries` for one more entry, so that the entry
// returned goes in without allocating. When either fails, both stay as they were: bytes are never
// kept without their entry, nor an entry without its bytes.
Entry appendWord(WordArena& arena, WordEntries& entries, std::string_view word) {
    if (arena.size() + word.size() > kArenaLimit) failInsert();
    const Entry entry{prefixOf(word), static_cast<std::uint32_t>(arena.size()),
                      static_cast<std::uint32_t>(word.size())};
    try {
        arena.append(word);
        if (entries.size() == entries.capacity()) {
            entries.reserve(std::max<std::size_t>(1, 2 * entries.size()));
        }
    } catch (const std::bad_alloc&) {
        arena.resize(entry.offset);
        failInsert();
    }
    return entry;
}

// Too much for one block is no failure: the words still go in as they come, or fail there.
template <typename Container>
void reserveIfPossible(Container& container, std::size_t size) {
    try {
        container.reserve(size);
    } catch (const std::exception&) {
    }
}

}  // namespace

void WordBatch::add(std::string_view word) { entries_.push_back(appendWord(arena_, entries_, word)); }

void WordBatch::reserveBytes(std::size_t bytes) { reserveIfPossible(arena_, bytes); }

void WordBatch::reserveWords(std::size_t words) { reserveIfPossible(entries_, words); }

std::string_view WordList::at(std::ptrdiff_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= entries_.size()) failIndex(position);
    return wordOf(entries_[static_cast<std::size_t>(position)]);
}

std::string_view WordList::wordOf(const WordEntry& entry) const {
    return {arena_.data() + entry.offset, entry.length};
}

void WordList::add(std::string_view word) {
    const Entry entry = appendWord(arena_, entries_, word);
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry, ByteOrder{arena_.data()});
    const auto position = static_cast<std::size_t>(place - entries_.begin());
    if (observer_) observer_->wordListAboutToInsert(position);
    entries_.insert(place, entry);
    if (selected_ && *selected_ >= position) ++*selected_;
    if (observer_) observer_->wordListInserted();
    origin_.reset();
}

void WordList::merge(WordBatch&& batch, const FileIdentity& source, bool complete) {
    // Decided on the list as it was; until the merge has succeeded, the list is no whole copy of
    // any source.
    const bool onlyThatSource = complete && (entries_.empty() || origin_ == source);
    origin_.reset();
    if (!batch.entries_.empty()) mergeEntries(std::move(batch));
    if (onlyThatSource) origin_ = source;
}

void WordList::mergeEntries(WordBatch&& batch) {
    if (arena_.size() + batch.arena_.size() > kArenaLimit) failInsert();

    // A file in order, as Delete writes it, needs no sorting; the check ends at the first pair out of
    // order, so it costs next to nothing on any other file.
    Entry* const first = batch.entries_.data();
    Entry* const last = first + batch.entries_.size();
    if (!std::is_sorted(first, last, ByteOrder{batch.arena_.data()})) {
        radixSort(first, last, 0, ByteOrder{batch.arena_.data()});
    }

    // Everything that allocates is done before the view is told, so a failure leaves the list and
    // the view as they were.
    WordEntries merged;
    if (entries_.empty()) {
        // No entry refers to the old bytes, so the batch's can take their place now.
        merged = std::move(batch.entries_);
        arena_ = std::move(batch.arena_);
    } else {
        const auto shift = static_cast<std::uint32_t>(arena_.size());
        try {
            arena_.append(batch.arena_);
            merged.reserve(entries_.size() + batch.entries_.size());
        } catch (const std::bad_alloc&) {
            arena_.resize(shift);
            failInsert();
        }
        for (Entry& entry : batch.entries_) entry.offset += shift;
        std::merge(entries_.begin(), entries_.end(), batch.entries_.begin(), batch.entries_.end(),
                   std::back_inserter(merged), ByteOrder{arena_.data()});
    }

    if (observer_) observer_->wordListAboutToReset();
    entries_ = std::move(merged);
    selected_.reset();
    if (observer_) observer_->wordListReset();
}

void WordList::clear() {
    if (observer_) observer_->wordListAboutToReset();
    // Swapping with empty containers frees the blocks; assigning empty ones may keep them, and a
    // reload would then hold the old list's memory while it builds the new one.
    WordEntries().swap(entries_);
    WordArena().swap(arena_);
    selected_.reset();
    origin_.reset();
    if (observer_) observer_->wordListReset();
}

void WordList::removeSelected() {
    if (!selected_) return;
    const std::size_t position = *selected_;
    setSelected(std::nullopt);
    if (observer_) observer_->wordListAboutToRemove(position);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    if (observer_) observer_->wordListRemoved();
}

void WordList::select(std::size_t position) {
    if (position >= entries_.size()) failIndex(static_cast<std::ptrdiff_t>(position));
    setSelected(position);
}

void WordList::clearSelection() { setSelected(std::nullopt); }

void WordList::setSelected(std::optional<std::size_t> selected) {
    selected_ = selected;
    if (observer_) observer_->wordListSelectionChanged(selected_);
}

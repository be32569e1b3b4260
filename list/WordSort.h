#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "list/WordEntries.h"

// The list's order over entries whose words lie in `bytes`: unsigned bytes, a proper prefix before the
// longer word. Keys that differ in their seven leading bytes decide alone; so do their lengths when
// one word is at most seven bytes long, since its zero padding then matches the other word's bytes.
// Only two longer words with the same seven leading bytes compare the bytes past them.
struct ByteOrder {
    const char* bytes;

    bool operator()(const WordEntry& a, const WordEntry& b) const {
        if ((a.key ^ b.key) >> 8 != 0) return a.key < b.key;
        const std::uint32_t shorter = std::min(a.length(), b.length());
        if (shorter > WordEntry::kKeyBytes) {
            const int c =
                std::memcmp(bytes + a.offset + WordEntry::kKeyBytes, bytes + b.offset + WordEntry::kKeyBytes,
                            shorter - WordEntry::kKeyBytes);
            if (c != 0) return c < 0;
        }
        return a.length() < b.length();
    }
};

// Puts the entries in ByteOrder, in place: the sort takes no room besides the entries, so it cannot
// fail for want of memory.
void sortWords(WordEntries& entries, const char* bytes);

// Puts entries that share the first byte of their keys in ByteOrder, in place: a bucket of a split by
// that byte, the split's own order then being the list's.
void sortBucket(WordEntry* first, WordEntry* last, const char* bytes);

// A large bucket sorted a step at a time, for a caller that looks out for a stop and tells of its work
// between the steps: split first, in place, by the first byte past the first in which its entries
// differ, a few megabytes of entries at a step, then each part of the split sorted on its own. With
// room for as many entries as the bucket holds in `scratch`, each entry moves once into it and back,
// rather than being swapped in place, which waits on memory once the bucket is larger than the
// caches; without, the split is one step.
class BucketSplit {
  public:
    BucketSplit(WordEntry* first, WordEntry* last, const char* bytes, WordEntry* scratch);

    // Takes the next step of the split and returns how many entries it went through: a few hundred
    // thousand at most, as often as the split looks at each entry (three times, mostly); 0 once the
    // split is done.
    std::size_t step();

    // Once split, the parts to sort, each of at least two entries, and the sort of one of them.
    [[nodiscard]] std::size_t parts() const { return split_ ? 256 : 0; }
    [[nodiscard]] std::size_t partSize(std::size_t part) const { return starts_[part + 1] - starts_[part]; }
    void sortPart(std::size_t part) const;

  private:
    enum class Pass { Count, Scatter, CopyBack, Done };

    WordEntry* first_;
    WordEntry* last_;
    ByteOrder order_;
    WordEntry* scratch_;
    Pass pass_ = Pass::Count;
    std::uint32_t level_ = 1;
    std::size_t at_ = 0;
    std::array<std::size_t, 256> count_{};
    std::array<std::size_t, 256> next_{};
    std::array<std::size_t, 257> starts_{};
    // Whether the split left parts to sort, not the bucket sorted whole.
    bool split_ = false;
};

// How many threads sort a large batch, at most; 0, the default, lets the machine decide. The result is
// the same for any number: this is for measuring the one against the other.
void setSortThreads(unsigned threads);
// How many threads sort a large batch, and read a large file: a few, as the machine has them, unless
// told otherwise.
[[nodiscard]] unsigned sortThreadCount();

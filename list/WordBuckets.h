#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "list/WordEntry.h"

// Where a batch's entries go when several threads list the words of a file's parts at once: each
// part's words are counted first by the first byte of their keys, and then each entry goes straight
// into the bucket of that byte, the buckets in byte order, each holding its words in the order of
// the parts and of the words within a part. That is the list's sort at its first level, so the
// buckets are sorted one by one afterwards (see sortBucket()), and words that came in the list's
// order already are in it then.
//
// A part is counted and placed by one thread at a time; different parts may be on different threads
// at once.
class WordBuckets {
  public:
    // Throws std::bad_alloc.
    explicit WordBuckets(std::size_t parts) : places_(parts) {}

    [[nodiscard]] std::size_t parts() const { return places_.size(); }

    // Counts a word of `part`, of `length` bytes at `word`.
    void count(std::size_t part, const char* word, std::size_t length) {
        ++places_[part][length == 0 ? 0 : static_cast<unsigned char>(word[0])];
    }

    // Forgets the counts of the parts from `part` on, whose words are not to be placed.
    void dropFrom(std::size_t part);

    // Once every part is counted: the place of each part's first word of each byte. Returns the
    // number of words counted, which is how many entries placing them needs.
    std::size_t startPlacing();

    // Puts `entry`, part `part`'s next word, in its place among `entries`.
    void place(std::size_t part, WordEntry* entries, const WordEntry& entry) {
        entries[places_[part][entry.key >> 56]++] = entry;
    }

    // Bucket `byte` holds entries [bucketStart(byte), bucketStart(byte + 1)).
    [[nodiscard]] std::size_t bucketStart(std::size_t byte) const { return starts_[byte]; }

  private:
    // A count of each byte's words in each part, then the place of the next of them; each part's on
    // cache lines of its own, as parts side by side are counted at once.
    struct alignas(64) Places : std::array<std::uint64_t, 256> {};
    std::vector<Places> places_;
    std::array<std::size_t, 257> starts_{};
};

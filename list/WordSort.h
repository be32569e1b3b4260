#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// How many threads sort a large batch, at most; 0, the default, lets the machine decide. The result is
// the same for any number: this is for measuring the one against the other.
void setSortThreads(unsigned threads);

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Where a listed word lives among its list's bytes. Twelve bytes, not sixteen: a million words are
// twelve megabytes of entries.
#pragma pack(push, 4)
struct WordEntry {
    // The word's first kKeyBytes bytes, big-endian and zero-padded, then its length in the low byte,
    // so that most comparisons are one integer comparison (see ByteOrder).
    std::uint64_t key;
    std::uint32_t offset;

    static constexpr std::uint32_t kKeyBytes = 7;
    // The longest word an entry can describe.
    static constexpr std::size_t kMaxLength = 0xFF;

    [[nodiscard]] std::uint32_t length() const { return static_cast<std::uint32_t>(key & 0xFF); }

    // The key of the word of `length` bytes (at most kMaxLength) at `word`, past which at least eight
    // bytes can be read (see ByteBlock).
    [[nodiscard]] static std::uint64_t keyOf(const char* word, std::size_t length) {
        std::uint64_t leading = 0;
        std::memcpy(&leading, word, sizeof leading);
        if constexpr (std::endian::native == std::endian::little) leading = __builtin_bswap64(leading);
        const std::size_t kept = length < kKeyBytes ? length : kKeyBytes;
        const std::uint64_t unkept = ~std::uint64_t{0} >> (8 * kept);
        return (leading & ~unkept) | length;
    }
};
#pragma pack(pop)
static_assert(sizeof(WordEntry) == 12);

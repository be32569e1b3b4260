#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// How a word is written as a line of a dictionary file: its bytes, then CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

// The bytes that the line of a word of `wordBytes` bytes takes.
[[nodiscard]] constexpr std::size_t lineBytes(std::size_t wordBytes) { return wordBytes + kLineEnd.size(); }

// Writes the line of `word` at `to`, which has room for lineBytes(word.size()) bytes, and returns where
// it ends. Nearly every word is short, and goes in with a few moves of a fixed size, where a library
// call per word would cost more than the word.
inline char* formatLine(char* to, std::string_view word) {
    const char* const from = word.data();
    const std::size_t size = word.size();
    const auto copyPair = [&](auto unit) {
        constexpr std::size_t kUnit = sizeof unit;
        std::memcpy(&unit, from, kUnit);
        std::memcpy(to, &unit, kUnit);
        std::memcpy(&unit, from + size - kUnit, kUnit);
        std::memcpy(to + size - kUnit, &unit, kUnit);
    };
    struct Sixteen {
        char bytes[16];
    };
    if (size > 32) {
        std::memcpy(to, from, size);
    } else if (size >= 16) {
        copyPair(Sixteen{});
    } else if (size >= 8) {
        copyPair(std::uint64_t{});
    } else if (size >= 4) {
        copyPair(std::uint32_t{});
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
    to[size] = kLineEnd[0];
    to[size + 1] = kLineEnd[1];
    return to + size + kLineEnd.size();
}

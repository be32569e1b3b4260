/*
 * Builds dictionary bytes in memory, from seeded random letters or a given list, ending every
 * word, the last too, with CR LF.
 */
#include "LargeDictionary.h"

#include <random>

std::string randomDictionary(std::size_t words, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(2, 12);
    // а to я, without ё, which lies elsewhere in Windows-1251.
    std::uniform_int_distribution<int> letter(0xE0, 0xFF);
    std::string bytes;
    // Lengths 2 to 12 average 7, plus 2 for CR LF: about 9 bytes a word.
    bytes.reserve(words * 9);
    for (std::size_t i = 0; i < words; ++i) {
        for (int n = length(random); n > 0; --n) bytes += static_cast<char>(letter(random));
        bytes += "\r\n";
    }
    return bytes;
}

// No words give an empty string.
std::string linesOf(const std::vector<std::string>& words) {
    std::string bytes;
    for (const std::string& word : words) bytes.append(word).append("\r\n");
    return bytes;
}

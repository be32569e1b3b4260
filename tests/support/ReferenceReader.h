#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// The rules of dictionary files and of the word list written as plainly as they can be, to check the
// real code against. Reading: every CR is dropped, LF ends a line, each line yields its first 25
// bytes, and a last line without a line end still yields its word. It holds whole lines, so it is for
// small inputs only.
[[nodiscard]] inline std::vector<std::string> referenceWords(std::string_view bytes) {
    std::vector<std::string> words;
    std::string line;
    bool lineOpen = false;
    for (const char byte : bytes) {
        if (byte == '\n') {
            words.push_back(line.substr(0, 25));
            line.clear();
            lineOpen = false;
            continue;
        }
        lineOpen = true;
        if (byte != '\r') line += byte;
    }
    if (lineOpen) words.push_back(line.substr(0, 25));
    return words;
}

// What appending `word` as a line must leave after `bytes`: a last line without a line end is ended
// first (a lone CR there gets its LF), then come the word and CR LF.
[[nodiscard]] inline std::string referenceAppended(std::string bytes, std::string_view word) {
    if (!bytes.empty() && bytes.back() == '\r') {
        bytes += '\n';
    } else if (!bytes.empty() && bytes.back() != '\n') {
        bytes += "\r\n";
    }
    bytes += word;
    bytes += "\r\n";
    return bytes;
}

// The word list's order: bytes compared as unsigned values, a proper prefix first.
[[nodiscard]] inline bool referenceLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// The words that a clean read of `bytes` lists, in list order.
[[nodiscard]] inline std::vector<std::string> referenceListed(std::string_view bytes) {
    std::vector<std::string> words = referenceWords(bytes);
    std::sort(words.begin(), words.end(), referenceLess);
    return words;
}

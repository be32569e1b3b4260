#pragma once

#include <string>
#include <string_view>
#include <vector>

// The reading rule of dictionary files written as plainly as it can be, to check the real reader
// against: every CR is dropped, LF ends a line, each line yields its first 25 bytes, and a last line
// without a line end still yields its word. It holds whole lines, so it is for small inputs only.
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

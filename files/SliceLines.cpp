/*
 * Runs a fresh line cursor over one line to get its word.
 */
#include "files/SliceLines.h"

std::optional<std::pair<std::size_t, std::size_t>> wordOfLine(char* bytes, std::size_t start, std::size_t end,
                                                              bool ended) {
    char* const line = bytes + start;
    LineCursor cursor;
    // Takes in the LF at `end`, so 10 to 14 is 5 bytes, or 4 when `ended`.
    cursor.arrived(line, end - start + (ended ? 0 : 1), ended);
    std::optional<std::pair<std::size_t, std::size_t>> word;
    cursor.takeWords(line,
                     [&](std::size_t offset, std::size_t length) { word.emplace(start + offset, length); });
    return word;
}

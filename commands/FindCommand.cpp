#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/Commands.h"
#include "commands/Warnings.h"

void findWord(WindowState& window) {
    WordList& list = window.wordList();
    const std::optional<std::string> word = window.word();

    // lo is the highest position known to hold a smaller word, hi the lowest known to hold a larger
    // one. The user sees the probe count, so the probes are exactly these, not a library search's.
    std::ptrdiff_t lo = -1;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(list.count());
    int steps = 0;
    bool found = false;
    // A word that Windows-1251 cannot encode is in no list: it takes no probe.
    while (word && !found && hi - lo > 1) {
        const std::ptrdiff_t mid = (lo + hi) / 2;
        ++steps;
        // Byte order, unsigned, a proper prefix first: std::string_view compares exactly so.
        const int order = std::string_view(*word).compare(list.at(static_cast<std::size_t>(mid)));
        if (order == 0) {
            found = true;
            list.select(static_cast<std::size_t>(mid));
        } else if (order > 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    window.setSteps(std::to_string(steps));
    if (!found) {
        list.clearSelection();
        window.showWarning(warning::kWordAbsent);
    }
}

#pragma once

#include <optional>
#include <string>

// Readies the running QApplication as the program starts, before any window exists: the title that
// its boxes show, the desktop entry and icon its windows belong to, the font of every window, and the
// text conversions. Returns what the user must be told when the conversions cannot be opened, for a
// box once the window is up.
[[nodiscard]] std::optional<std::string> setUpApplication();

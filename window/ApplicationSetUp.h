#pragma once

#include <optional>
#include <string>

// Readies the running QApplication as the program starts, before any window exists: the title that
// its boxes show, the desktop entry and icon its windows belong to, and the font of every window.
void setUpApplication();

// Opens the text conversions. The program opens them once its window has painted: loading the C
// library's module for them would hold up the first paint, and no word is shown or typed before the
// user acts. Returns what the user must be told when they cannot be opened, for a box before the
// window.
[[nodiscard]] std::optional<std::string> openConversions();

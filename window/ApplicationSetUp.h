#pragma once

#include <optional>
#include <string>

// Readies the running QApplication as the program starts, before any window exists: the title that
// its boxes show, the desktop entry its windows belong to, and the font of every window.
void setUpApplication();

// Gives every window, those shown already and those to come, the program's icon. The program does so
// once its window has painted: decoding the icon loads Qt's image format modules, which would hold up
// the first paint, and the title bar may show the icon a moment later.
void giveWindowsTheIcon();

// Opens the text conversions. The program opens them once its window has painted: loading the C
// library's module for them would hold up the first paint, and no word is shown or typed before the
// user acts. Returns what the user must be told when they cannot be opened, for a box before the
// window.
[[nodiscard]] std::optional<std::string> openConversions();

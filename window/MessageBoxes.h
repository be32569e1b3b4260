#pragma once

#include <string>
#include <string_view>

// The program's two message boxes. Both are modal to the whole application, centred on the screen,
// and return once the user has closed them.

// The warning box: caption "Warning", the warning icon, `text` (UTF-8) and one OK button that Enter
// and Esc both press.
void showWarningBox(std::string_view text);

// The error box, for a failure that ended a command: the error icon, the application's title as the
// caption, errorBoxText(failure) and one OK button.
void showErrorBox(std::string_view failure);

// A failure's text as the error box shows it: with "." appended when the text is not empty and its
// last byte orders after that of ".", so "File not found" gains a period, while a text ending in ")"
// or "." stays as it is.
[[nodiscard]] std::string errorBoxText(std::string_view failure);

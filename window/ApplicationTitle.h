#pragma once

#include <QString>

// The application's title, which the error box shows as its caption, as the platform derives it from
// the executable: the folder is dropped, the name is cut at its first ".", and every character after
// the first is lower-cased; the first stays as it is.
[[nodiscard]] QString applicationTitle(const QString& executablePath);

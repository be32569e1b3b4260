#pragma once

#include <QPoint>
#include <QRect>

// Where a window goes that was laid out with its frame at `laidOut`, on a screen whose free area (the
// screen less its panels) is `available`: where it was laid out when all of it fits there; otherwise
// moved no further than it takes to bring all of it onto the screen. A window larger than the screen
// keeps its top left corner on it, where its title and its first controls are.
[[nodiscard]] QPoint placeOnScreen(const QRect& laidOut, const QRect& available);

#pragma once

#include <QPoint>
#include <QRect>

// Where a window goes that was laid out with its frame at `laidOut`, on a screen whose free area (the
// screen less its panels) is `available`: where it was laid out when all of it fits there; otherwise
// moved no further than it takes to bring all of it onto the screen. A window larger than the screen
// keeps its top left corner on it, where its title and its first controls are.
[[nodiscard]] QPoint placeOnScreen(const QRect& laidOut, const QRect& available);

class QWidget;

// Moves `window`, whose form was laid out with its frame's top left corner at `laidOutAt`, where
// placeOnScreen puts it on the screen it opens on; and once more after its first paint, as a window
// manager's frame, known only once the window is mapped, may then reach past the screen. Call it
// before the window shows.
void placeWindowOnScreen(QWidget& window, QPoint laidOutAt);

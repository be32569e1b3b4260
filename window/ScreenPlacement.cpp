#include "window/ScreenPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "window/AfterFirstPaint.h"

namespace {

// The start of a span of `length` that begins at `start`, moved back to end within the free span
// [freeStart, freeEnd) and then forward to begin within it, so that its start wins when it cannot fit.
int placeSpan(int start, int length, int freeStart, int freeEnd) {
    return std::max(std::min(start, freeEnd - length), freeStart);
}

}  // namespace

QPoint placeOnScreen(const QRect& laidOut, const QRect& available) {
    return {placeSpan(laidOut.x(), laidOut.width(), available.x(), available.x() + available.width()),
            placeSpan(laidOut.y(), laidOut.height(), available.y(), available.y() + available.height())};
}

void placeWindowOnScreen(QWidget& window, QPoint laidOutAt) {
    // A top-level window's place is its frame's, where a window manager frames it.
    const auto wholeOnScreen = [&window](QPoint from) {
        return placeOnScreen(QRect(from, window.frameSize()), window.screen()->availableGeometry());
    };
    window.move(wholeOnScreen(laidOutAt));
    afterFirstPaint(window, [&window, wholeOnScreen] {
        if (const QPoint placed = wholeOnScreen(window.pos()); placed != window.pos()) window.move(placed);
    });
}

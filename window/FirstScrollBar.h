#pragma once

class QAbstractScrollArea;

// Draws a vertical scroll bar like `list`'s once, off screen. The style does much work the first time
// it draws a scroll bar, and the list's comes up with the first dictionary the user opens: done while
// the user reads the window, that work no longer holds up the list's first paint.
void drawScrollBarOnce(const QAbstractScrollArea& list);

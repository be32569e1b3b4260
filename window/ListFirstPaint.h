#pragma once

class QAbstractItemView;

// Draws, once and off screen, what the list draws the first time it shows words: a vertical scroll bar
// like its own and the letters of the words in its font. The style does much work the first time it
// draws a scroll bar, and Qt the first time it lays out and draws each letter of a font; the list
// comes up with the first dictionary the user opens, so done while the user reads the window, that
// work no longer holds up the list's first paint.
void readyListForItsFirstPaint(const QAbstractItemView& list);

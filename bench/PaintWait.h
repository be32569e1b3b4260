#pragma once

class QWidget;

// Runs the event loop until `widget` has painted once more, as the user would see it: the view's
// delayed layout, its repaint and the flush all happen on the way. Returns false when nothing
// painted within ten seconds.
bool waitForPaint(QWidget& widget);

// Runs the event loop for `milliseconds`, as it runs while a user reads the window before clicking:
// whatever Qt leaves for an idle moment is done by then.
void letEventsRun(int milliseconds);

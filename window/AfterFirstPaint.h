#pragma once

#include <QWidget>
#include <functional>

// Runs `task` once, from the event loop, after `widget` has painted for the first time: for start-up
// work that the user need not wait for before seeing the window.
void afterFirstPaint(QWidget& widget, std::function<void()> task);

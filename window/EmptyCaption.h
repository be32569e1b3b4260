#pragma once

class QWidget;

// Shows `window`, a top-level window whose title is empty, with an empty caption. Qt never gives the
// X server an empty title: it puts the application's name there, which for an executable named
// ".trovelin" is that whole file name, not the empty title cut from it. Does nothing on other
// platforms. Creates the window's native window; call it before the window shows.
void showEmptyCaption(QWidget& window);

#pragma once

#include "commands/WindowState.h"
#include "files/FileSystem.h"

// Empties the list and fills it again from the dictionary file; a file that cannot be opened raises
// and leaves the list empty. Add and Delete end with it where the list cannot follow their change
// itself. A stopped reload keeps what it read.
void reloadWordList(WindowState& window, FileSystem& fileSystem);

// Puts the dictionary file's words, read whole, in place of the list's, with nothing selected, and
// returns true; returns false, leaving the list as it was, when the file cannot be opened for
// reading. A read that fails raises, and one that the user stops throws; both leave the list as it
// was.
[[nodiscard]] bool showFileAsItIs(WindowState& window, FileSystem& fileSystem);

#pragma once

#include "FileSystem.h"
#include "WindowState.h"

// Empties the list and fills it again from the dictionary file; a file that cannot be opened raises
// and leaves the list empty. Add and Delete end with it. A stopped reload keeps what it read.
void reloadWordList(WindowState& window, FileSystem& fileSystem);

#pragma once

#include "DictionaryFile.h"
#include "FileSystem.h"
#include "WindowState.h"

// Reads the rest of an open file into the list, to the end, and closes it (raising steps), with the
// file's identity as the words' source (see WordList::origin()). The list keeps the words read before a
// failing step, marked as an incomplete read.
void readIntoList(DictionaryFile& file, WordList& list);

// Empties the list and fills it again from the dictionary file; a file that cannot be opened raises
// and leaves the list empty. Add and Delete end with it.
void reloadWordList(WindowState& window, FileSystem& fileSystem);

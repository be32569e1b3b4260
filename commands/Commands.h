#pragma once

#include "commands/WindowState.h"
#include "files/FileSystem.h"

// The four button commands. Each runs to completion against the window state. A failing raising
// file step throws EInOutError and a list failure EListError; the caller shows it. Whatever a
// command changed before the failure stays changed. A long read or replacement tells the window's
// progress how far it has come; when the user stops it there, the command throws CommandCancelled and
// leaves what a failure at that point would leave, except that a stopped Open changes nothing and a
// stopped Delete lists its word again.

// Open: adds the dictionary file's words to the list, without emptying it first. Says nothing when
// the file cannot be opened.
void openDictionary(WindowState& window, FileSystem& fileSystem);

// Add: appends the typed word to the dictionary file unless the file already holds it (then warns),
// and shows the file in the list: a list that is the file as scanned takes the word in its place, any
// other is reloaded. The scan takes no lock; the append holds the file's write lock, and a file that
// changed since the scan is scanned again under it, so two Adds of one word write it once. Says
// nothing when the file cannot be opened for reading; refuses a word that no dictionary line can hold.
void addWord(WindowState& window, FileSystem& fileSystem);

// Delete: removes the selected entry and replaces the file with the list, which then holds the new
// file's words (read again only when the file in place cannot be seen to be the one written). Writes
// nothing unless the list holds what was read whole from the file that the dictionary name names now,
// in the version read: otherwise it shows that file in the list and warns, removing nothing.
void deleteSelectedWord(WindowState& window, FileSystem& fileSystem);

// Find: binary search for the typed word, writing the number of probes into the steps field; selects
// the entry found or warns that the word is absent. Touches no file.
void findWord(WindowState& window);

#pragma once

#include "commands/CommandProgress.h"
#include "commands/WindowState.h"
#include "files/FileScan.h"
#include "list/WordList.h"

// How Open and the reloads read a dictionary file into the word list.

// What a read that the user stopped leaves in the list.
enum class WhenCancelled {
    // The list stays exactly as it was before the read, as if the command had never run.
    DropWordsRead,
    // The words read so far are listed, as after a read failure.
    KeepWordsRead,
};

// Reads the rest of an open scan into `batch`, to the end, and closes it (raising steps): the words
// of one version of the file, which it gives. A file that changed meanwhile is read again from its
// start, a few times at most; one that never settles fails with FileChanged. The batch keeps the
// words read before a failing step, and after a stop what `whenCancelled` says; a large file's words
// are sorted on the way, and `progress` told of that.
[[nodiscard]] FileIdentity readIntoBatch(FileScan& scan, WordBatch& batch, CommandProgress& progress,
                                         WhenCancelled whenCancelled);

// Reads the rest of an open scan into the window's list, to the end, and closes it (raising steps),
// and tells the list's origin what was read. The list keeps the words read before a failing step, as
// a read cut short; a stopped read leaves what `whenCancelled` says.
void readIntoList(FileScan& scan, WindowState& window, WhenCancelled whenCancelled);

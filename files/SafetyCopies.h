#pragma once

#include "files/DictionaryFile.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// What a crash in a rewrite in place leaves, and how it is settled (see SafetyCopy and
// InPlaceRewrite). Only copies in this user's own private folders are settled: a copy anywhere else
// could have been put there by someone else.

// Whether a private folder of this user's holds what may be a safety copy of the file that `file`
// names now: a plain file of the user's under its name. A quick look, without the lock, that finds
// nothing almost always.
[[nodiscard]] bool hasSafetyCopies(const DictionaryFile& file);

// Settles every safety copy of the locked file, under its lock. A copy that never got its record
// belongs to a rewrite that never touched the file, and goes; so does one whose file holds its old or
// its new content whole. A file that holds what the rewrite, cut short, would leave gets the old
// content back from the copy, on disk, and then the copy goes. A file that holds anything else is
// another file that took the device and inode of the copy's, which is left alone; the copy goes aside
// under a name of its own. Gives whether the file got its old content back.
[[nodiscard]] Result<bool> settleSafetyCopies(FileSystem& fs, const OpenedFile& locked);

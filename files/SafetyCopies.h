#pragma once

#include "files/DictionaryFile.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// What a crash in a rewrite in place leaves, and how it is settled (see SafetyCopy and
// InPlaceRewrite). Only copies in this user's own private folders count: a copy anywhere else could
// have been put there by someone else.

// Whether this user's private folders hold a safety copy of the file that `file` names now: a quick
// look, without the lock, that finds nothing almost always.
[[nodiscard]] bool hasSafetyCopies(const DictionaryFile& file);

// Settles every safety copy of the locked file, under its lock. A copy that never got its record
// belongs to a rewrite that never touched the file, and goes; so does one whose file holds its old or
// its new content whole. A file that holds neither gets the old content back from the copy, on disk,
// and then the copy goes. Gives whether the file got its old content back.
[[nodiscard]] Result<bool> settleSafetyCopies(FileSystem& fs, const OpenedFile& locked);

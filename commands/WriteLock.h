#pragma once

#include "commands/WindowState.h"
#include "files/LockedFile.h"
#include "files/Result.h"

// Takes the dictionary file's write lock for a writing command, telling the user of a lock file left
// behind by a program that is gone, which it took over.
[[nodiscard]] Result<> takeWriteLock(WindowState& window, LockedFile& file);

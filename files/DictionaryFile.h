#pragma once

#include <string>

#include "files/FileProgress.h"
#include "files/FileSystem.h"

// A dictionary file as one command reaches it: the path that names it, the file system that every
// call goes through, and who is told of its long work, if anyone. The objects of one use of the file
// (FileScan, LockedFile, ContentReplacement) hold on to it, so it outlives them.
struct DictionaryFile {
    FileSystem& fileSystem;
    std::string path;
    FileProgress* progress = nullptr;
};

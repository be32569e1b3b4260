#pragma once

#include <sys/stat.h>

#include <string>

#include "files/FileIdentity.h"

// What two looks at a file's status tell about it.

// The same file: one device, one inode.
[[nodiscard]] inline bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The same file, and not written since: other programs take no lock, so only this tells that an
// editor wrote it in place. The change time catches a write whose modification time was put back.
[[nodiscard]] bool sameVersion(const struct stat& one, const struct stat& other);

// The same file with the same content, as far as a look after a rename can tell: the rename itself
// sets the change time of the file it moves, so only the modification time is compared.
[[nodiscard]] bool sameContent(const struct stat& one, const struct stat& other);

[[nodiscard]] FileIdentity identityOf(const struct stat& status, bool throughLink);

// The folder part of a path as open() would resolve it, and the last part.
[[nodiscard]] std::string folderOf(const std::string& path);
[[nodiscard]] std::string baseOf(const std::string& path);

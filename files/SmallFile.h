#pragma once

#include <string>

#include "files/FileSystem.h"

// The whole content of a small file that is read at once: one of the kernel's, such as the mount
// table, or a lock file. Empty where it cannot be read.
[[nodiscard]] std::string smallFileContent(FileSystem& fs, const char* path);

// The whole content of the small file open at `fd`, from where it stands.
[[nodiscard]] std::string descriptorContent(FileSystem& fs, int fd);

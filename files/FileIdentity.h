#pragma once

#include <cstdint>

// Which file a name led to, and which version of it: enough to tell a file that is still the one
// that was read from one that was changed, replaced or swapped for a link since. The change time is
// part of it because a program can put the modification time back after writing, but not that.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    // The name was a symbolic link to the file.
    bool throughLink = false;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

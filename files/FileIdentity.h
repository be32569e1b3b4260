#pragma once

#include <cstdint>
#include <optional>

#include "files/ContentChecksum.h"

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
    // The content's size and checksum, in a folder where the content alone tells one version from
    // another (see FolderKind); two identities that carry it are compared by it and nothing else.
    std::optional<ContentMark> content = std::nullopt;

    friend bool operator==(const FileIdentity& one, const FileIdentity& other) {
        if (one.content || other.content) return one.content == other.content;
        return one.device == other.device && one.inode == other.inode && one.size == other.size &&
               one.modifiedNanoseconds == other.modifiedNanoseconds &&
               one.changedNanoseconds == other.changedNanoseconds && one.throughLink == other.throughLink;
    }
};

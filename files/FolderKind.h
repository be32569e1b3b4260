#pragma once

#include <string>

#include "files/FileSystem.h"

// What the file system that holds a dictionary can be trusted with, which decides how a writer keeps
// others out and how a version of the file is told from another.
enum class FolderKind {
    // Names, inodes and times tell one version from another, and the write lock keeps every writer
    // of the program out.
    Local,
    // An overlay: as local, except that opening a file for writing may copy it up to a new inode,
    // so only the content tells whether it changed.
    Overlay,
    // A folder shared between machines (NFS, SMB, a FUSE client such as sshfs): a look at a name
    // may be stale, times coarse, inodes per machine, and locks granted on every machine at once.
    // A lock file beside the dictionary keeps the program's writers apart, and the content tells
    // one version from another.
    Shared,
    // A shared folder whose client cannot even make a file that another machine is kept from
    // making too: nothing keeps two writers apart, so the program does not write there.
    Unguarded,
};

// The kind of the folder that holds `path`; a path that cannot be looked at is taken for local, and
// the step that uses it meets the failure.
[[nodiscard]] FolderKind folderKindOf(FileSystem& fs, const std::string& path);

// Whether only the content tells a version of a file in such a folder from another.
[[nodiscard]] inline bool contentIsTheProof(FolderKind kind) { return kind != FolderKind::Local; }

// Whether a look at a name in such a folder shows what the name leads to now.
[[nodiscard]] inline bool namesAreCurrent(FolderKind kind) {
    return kind == FolderKind::Local || kind == FolderKind::Overlay;
}

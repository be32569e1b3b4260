#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

#include "files/FileIdentity.h"
#include "files/FileProgress.h"
#include "files/FileSystem.h"
#include "files/FolderKind.h"
#include "files/Result.h"

// A dictionary file opened by its name, for reading or for writing, with the version that it had
// once opened.
//
// Only a regular file (or a link to one) is a dictionary: the name is looked at before anything is
// opened, so a folder, FIFO, socket or device fails with 5 without ever being opened, and the
// descriptor opened is checked to be the file looked at. In a folder where a look at a name may be
// stale (see FolderKind), the descriptor alone is looked at: the open there does not wait, and what
// it opened fails with 5 unless it is a regular file.
//
// A reader takes no lock: nothing that it does could make another process wait for it. A writer's
// descriptor is opened for writing and takes an open file description write lock on the whole file,
// so that only someone who may write the file anyway can keep the program from writing it, and two
// writers of the program exclude each other. A lock held elsewhere is waited for about ten seconds,
// telling the progress at every retry (which may stop the wait); then the open fails with
// IoError::FileInUse. The lock is taken on the file that the name names once it is held: a file replaced
// meanwhile is opened again.
class OpenedFile {
  public:
    enum class Access { Read, Write };

    // `path` names the file for as long as this lives.
    OpenedFile(FileSystem& fileSystem, const std::string& path) : fs_(fileSystem), path_(path) {}
    ~OpenedFile() { (void)close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    // Opens the name afresh, closing what was open first, in a folder of `kind`. `progress`, when
    // given, is told of a wait for the lock. Where a look at a name may be stale (see FolderKind), the
    // file is taken as the open finds it, and only its descriptor is looked at from then on.
    [[nodiscard]] Result<> open(Access access, FileProgress* progress, FolderKind kind);

    // What a name leads to: the file's status, and whether the name is a symbolic link to it.
    struct Named {
        struct stat status;
        bool throughLink;
    };

    // Whether the name still leads to the file opened, in the version it had when opened (or locked):
    // false when it was written, replaced, or lost its name since.
    [[nodiscard]] Result<bool> isUnchanged() const;

    // What the name leads to now.
    [[nodiscard]] Result<Named> lookUp() const;

    // A descriptor of its own that writes over a file opened for writing from its start, where the
    // file's own descriptor appends; it reaches the opened file itself, or fails with FileChanged.
    // The caller closes it.
    [[nodiscard]] Result<int> openForWritingOver() const;

    // Closes the descriptor, if open. A close that fails has still released it.
    [[nodiscard]] Result<> close();

    // Gives the descriptor up to the caller, who closes it.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // The file's status when it was opened, or when its lock was taken.
    [[nodiscard]] const struct stat& status() const { return status_; }
    [[nodiscard]] const FileIdentity& identity() const { return identity_; }
    [[nodiscard]] FolderKind kind() const { return kind_; }
    // Whether a look at the file's name shows what it leads to now.
    [[nodiscard]] bool namesAreCurrent() const { return ::namesAreCurrent(kind_); }

  private:
    Result<Named> lookUpForOpen() const;
    // open() where a look at a name may be stale.
    Result<> openByDescriptor(Access access, FileProgress* progress);
    // Takes the file just opened as the one that `named` was, locking it for a writer; gives whether
    // the name still leads to it, and sets `named` to what it leads to then.
    Result<bool> take(Access access, FileProgress* progress, Named& named);

    FileSystem& fs_;
    const std::string& path_;
    int fd_ = -1;
    struct stat status_ = {};
    FileIdentity identity_;
    FolderKind kind_ = FolderKind::Local;
};

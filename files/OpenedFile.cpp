#include "files/OpenedFile.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>

#include "files/FileVersion.h"
#include "files/SystemCall.h"

namespace {

// The program's own commands hold a lock for milliseconds, or seconds for a huge dictionary; one held
// for longer belongs to a process that is stuck, and the user, who may stop the wait meanwhile, is
// better told than kept waiting.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(10);

// How often a name is opened again when the file it names is replaced each time it is opened.
constexpr int kOpenAttempts = 100;

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY a terminal from
// becoming the program's; a regular file ignores both. They guard the race in which the name is
// swapped for such a file between the look at it and the open.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// open() says ENOENT for a missing folder on the path too: then the name is at fault, as for
// ENOTDIR, and only a missing file itself is "File not found".
IoError lookUpFailure(FileSystem& fs, const std::string& path, int error) {
    if (error == ENOENT) {
        struct stat folder = {};
        if (fs.stat(folderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) error = ENOTDIR;
    }
    return IoError::fromErrno(error);
}

Result<> writeLockWithin(FileSystem& fs, int fd, const std::string& path, FileProgress* progress) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto deadline = fs.now() + kLockWait;
    for (;;) {
        if (retry([&] { return fs.setLock(fd, lock); }) == 0) return {};
        const int error = errno;
        // ENOLCK: a file system that keeps no locks (a network share without its lock service). The
        // file is written unlocked there, with the write lock left to what the file system can do.
        if (error == ENOLCK) return {};
        if (error != EAGAIN && error != EACCES) return IoError::fromErrno(error);
        if (fs.now() >= deadline) return IoError::FileInUse;
        if (progress) progress->waitingForFile(path, std::nullopt);
        fs.sleepFor(kLockPoll);
    }
}

}  // namespace

Result<OpenedFile::Named> OpenedFile::lookUp() const {
    Named named{};
    if (fs_.lstat(path_.c_str(), &named.status) != 0) return lastError();
    if (S_ISLNK(named.status.st_mode)) {
        named.throughLink = true;
        if (fs_.stat(path_.c_str(), &named.status) != 0) return lastError();
    }
    return named;
}

Result<OpenedFile::Named> OpenedFile::lookUpForOpen() const {
    Result<Named> named = lookUp();
    if (named.failed()) return lookUpFailure(fs_, path_, errno);
    if (!S_ISREG(named->status.st_mode)) return IoError::AccessDenied;
    return named;
}

Result<> OpenedFile::open(Access access, FileProgress* progress, FolderKind kind) {
    (void)close();
    kind_ = kind;
    if (!namesAreCurrent()) return openByDescriptor(access, progress);
    const int flags = access == Access::Write ? O_RDWR | O_APPEND : O_RDONLY;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        Result<Named> named = lookUpForOpen();
        if (named.failed()) return named.error();
        fd_ = retry([&] { return fs_.open(path_.c_str(), flags | kOpenFlags, 0); });
        if (fd_ < 0) return lookUpFailure(fs_, path_, errno);
        const Result<bool> current = take(access, progress, *named);
        if (current.failed()) {
            (void)close();
            return current.error();
        }
        if (*current) {
            identity_ = identityOf(status_, named->throughLink);
            return {};
        }
        (void)close();
    }
    return IoError::FileChanged;
}

Result<> OpenedFile::openByDescriptor(Access access, FileProgress* progress) {
    const int flags = access == Access::Write ? O_RDWR | O_APPEND : O_RDONLY;
    fd_ = retry([&] { return fs_.open(path_.c_str(), flags | kOpenFlags, 0); });
    if (fd_ < 0) return lookUpFailure(fs_, path_, errno);
    // A client may still hold the status it saw at an earlier look at the name, and with it a size
    // that cuts reads short.
    (void)fs_.refreshStatus(fd_);
    Result<> taken;
    if (fs_.fstat(fd_, &status_) != 0) {
        taken = lastError();
    } else if (!S_ISREG(status_.st_mode)) {
        taken = IoError::AccessDenied;
    } else if (access == Access::Write) {
        taken = writeLockWithin(fs_, fd_, path_, progress);
    }
    if (!taken.failed() && access == Access::Write && fs_.fstat(fd_, &status_) != 0) taken = lastError();
    if (taken.failed()) {
        (void)close();
        return taken;
    }
    struct stat named = {};
    identity_ = identityOf(status_, fs_.lstat(path_.c_str(), &named) == 0 && S_ISLNK(named.st_mode));
    return {};
}

Result<bool> OpenedFile::take(Access access, FileProgress* progress, Named& named) {
    if (fs_.fstat(fd_, &status_) != 0) return lastError();
    if (!sameFile(status_, named.status)) return false;
    if (access == Access::Read) return true;
    if (Result<> locked = writeLockWithin(fs_, fd_, path_, progress); locked.failed()) return locked.error();
    // While the lock was awaited, the name may have gone to another file (an editor's save), and this
    // one may have been written: both are looked at again, under the lock.
    Result<Named> now = lookUp();
    if (now.failed()) {
        if (now.error() == IoError::FileNotFound) return false;
        return now.error();
    }
    named = *now;
    if (fs_.fstat(fd_, &status_) != 0) return lastError();
    return sameFile(status_, named.status);
}

Result<bool> OpenedFile::isUnchanged() const {
    struct stat now = {};
    if (fs_.fstat(fd_, &now) != 0) return lastError();
    if (!namesAreCurrent()) return sameVersion(now, status_);
    const Result<Named> named = lookUp();
    if (named.failed()) {
        // A name that is gone no longer leads to the file; anything else could not be looked at.
        if (named.error() == IoError::FileNotFound) return false;
        return named.error();
    }
    return sameVersion(now, status_) && sameFile(named->status, status_) &&
           named->throughLink == identity_.throughLink;
}

Result<int> OpenedFile::openForWritingOver() const {
    const int fd = retry([&] { return fs_.open(path_.c_str(), O_WRONLY | kOpenFlags, 0); });
    if (fd < 0) return lastError();
    struct stat opened = {};
    Result<int> result = fd;
    if (fs_.fstat(fd, &opened) != 0) {
        result = lastError();
    } else if (!sameFile(opened, status_)) {
        result = IoError::FileChanged;
    }
    if (result.failed()) fs_.close(fd);
    return result;
}

Result<> OpenedFile::close() {
    if (fd_ < 0) return {};
    // A close that fails has still released the descriptor; retrying could close another file's.
    const int closed = fs_.close(fd_);
    fd_ = -1;
    return closed == 0 ? Result<>{} : lastError();
}

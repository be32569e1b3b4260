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
IoResult lookUpFailure(FileSystem& fs, const std::string& path, int error) {
    if (error == ENOENT) {
        struct stat folder {};
        if (fs.stat(folderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) error = ENOTDIR;
    }
    return ioResultFromErrno(error);
}

IoResult writeLockWithin(FileSystem& fs, int fd, const std::string& path, FileProgress* progress) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const auto deadline = fs.now() + kLockWait;
    for (;;) {
        if (retry([&] { return fs.setLock(fd, lock); }) == 0) return {};
        const int error = errno;
        // ENOLCK: a file system that keeps no locks (a network share without its lock service). The
        // file is written unlocked there, as before locks were taken at all.
        if (error == ENOLCK) return {};
        if (error != EAGAIN && error != EACCES) return failWith(error);
        if (fs.now() >= deadline) return kFileInUse;
        if (progress) progress->waitingForFile(path);
        fs.sleepFor(kLockPoll);
    }
}

}  // namespace

IoResult OpenedFile::lookUp(struct stat& named, bool& throughLink) const {
    throughLink = false;
    if (fs_.lstat(path_.c_str(), &named) != 0) return lastError();
    if (S_ISLNK(named.st_mode)) {
        throughLink = true;
        if (fs_.stat(path_.c_str(), &named) != 0) return lastError();
    }
    return {};
}

IoResult OpenedFile::lookUpForOpen(struct stat& named, bool& throughLink) const {
    if (lookUp(named, throughLink).failed()) return lookUpFailure(fs_, path_, errno);
    if (!S_ISREG(named.st_mode)) return kAccessDenied;
    return {};
}

IoResult OpenedFile::open(Access access, FileProgress* progress) {
    (void)close();
    const int flags = access == Access::Write ? O_RDWR | O_APPEND : O_RDONLY;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        struct stat named {};
        bool throughLink = false;
        if (IoResult result = lookUpForOpen(named, throughLink); result.failed()) return result;
        fd_ = retry([&] { return fs_.open(path_.c_str(), flags | kOpenFlags, 0); });
        if (fd_ < 0) return lookUpFailure(fs_, path_, errno);
        bool current = false;
        if (IoResult result = take(access, progress, named, throughLink, current); result.failed()) {
            (void)close();
            return result;
        }
        if (current) {
            identity_ = identityOf(status_, throughLink);
            return {};
        }
        (void)close();
    }
    return kFileChanged;
}

IoResult OpenedFile::take(Access access, FileProgress* progress, struct stat& named, bool& throughLink,
                          bool& current) {
    current = false;
    if (fs_.fstat(fd_, &status_) != 0) return lastError();
    if (!sameFile(status_, named)) return {};
    if (access == Access::Read) {
        current = true;
        return {};
    }
    if (IoResult result = writeLockWithin(fs_, fd_, path_, progress); result.failed()) return result;
    // While the lock was awaited, the name may have gone to another file (an editor's save), and this
    // one may have been written: both are looked at again, under the lock.
    if (lookUp(named, throughLink).failed()) return errno == ENOENT ? IoResult{} : lastError();
    if (fs_.fstat(fd_, &status_) != 0) return lastError();
    current = sameFile(status_, named);
    return {};
}

IoResult OpenedFile::check(bool& unchanged) const {
    unchanged = false;
    struct stat now {};
    if (fs_.fstat(fd_, &now) != 0) return lastError();
    struct stat named {};
    bool throughLink = false;
    if (lookUp(named, throughLink).failed()) {
        // A name that is gone no longer leads to the file; anything else could not be looked at.
        return errno == ENOENT ? IoResult{} : lastError();
    }
    unchanged = sameVersion(now, status_) && sameFile(named, status_) && throughLink == identity_.throughLink;
    return {};
}

IoResult OpenedFile::close() {
    if (fd_ < 0) return {};
    // A close that fails has still released the descriptor; retrying could close another file's.
    const int closed = fs_.close(fd_);
    fd_ = -1;
    return closed == 0 ? IoResult{} : lastError();
}

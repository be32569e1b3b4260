/*
 * Wraps the real file system so that a test can choose which calls fail. A file call first asks
 * strikes(), which logs and counts it under the mutex and looks for a fault that matches; on a
 * match the wrapper returns -1 with the errno set there, otherwise it forwards to the real system.
 * Reads and writes can also be shortened on the way. The clock stands apart: now() and sleepFor()
 * are neither counted nor failed, and share the total of time slept.
 */
#include "support/FaultyFileSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::string_view callName(Call call) {
    // Indexed by the enumerator's value, so the names must stay in the order of Call.
    static constexpr std::array<std::string_view, kCallKinds> kNames = {
        "open",           "openat",   "read",   "pread",      "write",     "pwrite",       "fsync",
        "startWriteback", "close",    "lock",   "fstat",      "stat",      "lstat",        "fstatat",
        "ftruncate",      "fchmod",   "fchown", "flistxattr", "fgetxattr", "fsetxattr",    "linkat",
        "renameat",       "unlinkat", "mkdir",  "listFolder", "statfs",    "refreshStatus"};
    return kNames[static_cast<std::size_t>(call)];
}

// A fault strikes at most once, since the count of its kind passes `nth` a single time; several
// may be set for one kind.
void FaultyFileSystem::failAt(Call call, int nth, int error) { faults_.push_back({call, nth, error}); }

bool FaultyFileSystem::strikes(Call call) {
    // Open reads a large file on several threads at once.
    const std::lock_guard lock(mutex_);
    journal_.push_back(call);
    // The journal already holds this call, so with exitAt(3) two calls have gone through and the
    // third never reaches the disk. The default of 0 never matches, and _exit runs no destructors
    // that could tidy up.
    if (static_cast<int>(journal_.size()) == exitAt_) _exit(kExitStatus);
    const int count = ++counts_[static_cast<std::size_t>(call)];
    // Looked at before the numbered faults, so the call that strikes first is not judged here
    // itself. With failAt(Write, 2, ENOSPC) and failOnceStruck(Unlinkat, EIO), unlinkat works
    // until the second write has failed, and fails with EIO from then on. These failures are not
    // added to struck_.
    for (const Fault& fault : afterStrike_) {
        if (fault.call != call || !struck()) continue;
        errno = fault.error;
        return true;
    }
    for (const Fault& fault : faults_) {
        // `count` is per kind and includes this call, so nth 1 is the first call of that kind,
        // whatever others came between.
        if (fault.call != call || fault.nth != count) continue;
        ++struck_[static_cast<std::size_t>(call)];
        errno = fault.error;
        return true;
    }
    return false;
}

int FaultyFileSystem::open(const char* path, int flags, mode_t mode) {
    return strikes(Call::Open) ? -1 : real_.open(path, flags, mode);
}

int FaultyFileSystem::openat(int folder, const char* path, int flags, mode_t mode) {
    return strikes(Call::Openat) ? -1 : real_.openat(folder, path, flags, mode);
}

ssize_t FaultyFileSystem::read(int fd, void* buffer, std::size_t size) {
    if (strikes(Call::Read)) return -1;
    // A limit of 0 means no limit. The guard sees only results of real reads, and any result other
    // than 0 restarts its count.
    return endOfFile_.pass(real_.read(fd, buffer, readLimit_ ? std::min(size, readLimit_) : size));
}

ssize_t FaultyFileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return strikes(Call::Pread) ? -1 : real_.pread(fd, buffer, size, offset);
}

ssize_t FaultyFileSystem::write(int fd, const void* buffer, std::size_t size) {
    if (strikes(Call::Write)) return -1;
    // With a limit of 4, a write of 10 bytes returns 4 and leaves the other 6 to the caller.
    return real_.write(fd, buffer, writeLimit_ ? std::min(size, writeLimit_) : size);
}

ssize_t FaultyFileSystem::pwrite(int fd, const void* buffer, std::size_t size, off_t offset) {
    if (strikes(Call::Pwrite)) return -1;
    return real_.pwrite(fd, buffer, writeLimit_ ? std::min(size, writeLimit_) : size, offset);
}

int FaultyFileSystem::fsync(int fd) { return strikes(Call::Fsync) ? -1 : real_.fsync(fd); }

int FaultyFileSystem::startWriteback(int fd) {
    return strikes(Call::StartWriteback) ? -1 : real_.startWriteback(fd);
}

// A failing close still releases the descriptor, as on Linux.
int FaultyFileSystem::close(int fd) {
    const bool fails = strikes(Call::Close);
    // Saved because the real close below runs even when this call is to fail, and may overwrite
    // the errno that strikes() set.
    const int error = errno;
    const int result = real_.close(fd);
    if (!fails) return result;
    errno = error;
    return -1;
}

int FaultyFileSystem::setLock(int fd, const struct flock& lock) {
    return strikes(Call::Lock) ? -1 : real_.setLock(fd, lock);
}

int FaultyFileSystem::fstat(int fd, struct stat* status) {
    return strikes(Call::Fstat) ? -1 : real_.fstat(fd, status);
}

int FaultyFileSystem::stat(const char* path, struct stat* status) {
    return strikes(Call::Stat) ? -1 : real_.stat(path, status);
}

int FaultyFileSystem::lstat(const char* path, struct stat* status) {
    return strikes(Call::Lstat) ? -1 : real_.lstat(path, status);
}

int FaultyFileSystem::fstatat(int folder, const char* path, struct stat* status, int flags) {
    return strikes(Call::Fstatat) ? -1 : real_.fstatat(folder, path, status, flags);
}

int FaultyFileSystem::ftruncate(int fd, off_t length) {
    return strikes(Call::Ftruncate) ? -1 : real_.ftruncate(fd, length);
}

int FaultyFileSystem::fchmod(int fd, mode_t mode) {
    return strikes(Call::Fchmod) ? -1 : real_.fchmod(fd, mode);
}

int FaultyFileSystem::fchown(int fd, uid_t owner, gid_t group) {
    return strikes(Call::Fchown) ? -1 : real_.fchown(fd, owner, group);
}

ssize_t FaultyFileSystem::flistxattr(int fd, char* names, std::size_t size) {
    return strikes(Call::Flistxattr) ? -1 : real_.flistxattr(fd, names, size);
}

ssize_t FaultyFileSystem::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
    return strikes(Call::Fgetxattr) ? -1 : real_.fgetxattr(fd, name, value, size);
}

int FaultyFileSystem::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
    return strikes(Call::Fsetxattr) ? -1 : real_.fsetxattr(fd, name, value, size, flags);
}

int FaultyFileSystem::linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return strikes(Call::Linkat) ? -1 : real_.linkat(fromFolder, from, toFolder, to, flags);
}

int FaultyFileSystem::renameat(int fromFolder, const char* from, int toFolder, const char* to,
                               unsigned flags) {
    return strikes(Call::Renameat) ? -1 : real_.renameat(fromFolder, from, toFolder, to, flags);
}

int FaultyFileSystem::unlinkat(int folder, const char* path, int flags) {
    return strikes(Call::Unlinkat) ? -1 : real_.unlinkat(folder, path, flags);
}

int FaultyFileSystem::mkdir(const char* path, mode_t mode) {
    return strikes(Call::Mkdir) ? -1 : real_.mkdir(path, mode);
}

int FaultyFileSystem::statfs(const char* path, struct statfs* status) {
    return strikes(Call::Statfs) ? -1 : real_.statfs(path, status);
}

int FaultyFileSystem::refreshStatus(int fd) {
    return strikes(Call::RefreshStatus) ? -1 : real_.refreshStatus(fd);
}

int FaultyFileSystem::listFolder(int folder, std::vector<std::string>& names) {
    return strikes(Call::ListFolder) ? -1 : real_.listFolder(folder, names);
}

std::chrono::steady_clock::time_point FaultyFileSystem::now() {
    // Stopped at T, the clock reads T + 300 ms after sleeps of 100 ms and 200 ms.
    return stoppedClock_ ? *stoppedClock_ + slept_ : real_.now();
}

void FaultyFileSystem::sleepFor(std::chrono::milliseconds duration) {
    // Added up with the real clock too, so slept() answers in both modes.
    slept_ += duration;
    if (!stoppedClock_) real_.sleepFor(duration);
}

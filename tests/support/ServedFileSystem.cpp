#include "support/ServedFileSystem.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Far above any descriptor the process holds, so that a mix-up with a real one cannot go unseen.
constexpr int kServedFd = 1 << 20;

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

// `chunk` must be at least 1: with 0 each read would ask the source for nothing, and its 0 would
// pass for the end of the file.
ServedFileSystem::ServedFileSystem(std::string path, std::uint64_t size, Source source, std::size_t chunk)
    : path_(std::move(path)), size_(size), source_(std::move(source)), chunk_(chunk) {}

ServedFileSystem ServedFileSystem::of(std::string path, std::string bytes, std::size_t chunk) {
    // Taken before the next line moves the bytes out.
    const std::uint64_t size = bytes.size();
    return {std::move(path), size, sourceOf(std::move(bytes)), chunk};
}

ServedFileSystem::Source ServedFileSystem::sourceOf(std::string bytes) {
    // Shared, so that copies of the returned function serve one string instead of each copying it.
    auto content = std::make_shared<const std::string>(std::move(bytes));
    return [content](std::uint64_t offset, char* out, std::size_t wanted) {
        // Must come before the subtraction, which would wrap round for an offset past the end.
        // With 10 bytes, offset 8 and 4 wanted, 2 are copied; at offset 10 the result is 0.
        if (offset >= content->size()) return std::size_t{0};
        const std::size_t count = std::min<std::size_t>(wanted, content->size() - offset);
        std::copy_n(content->data() + offset, count, out);
        return count;
    };
}

int ServedFileSystem::openat(int /*folder*/, const char* /*path*/, int /*flags*/, mode_t /*mode*/) {
    return fail(EROFS);
}

int ServedFileSystem::open(const char* path, int flags, mode_t /*mode*/) {
    if (path_ != path) return fail(ENOENT);
    if ((flags & O_ACCMODE) != O_RDONLY) return fail(EROFS);
    // There is one position for the file, so a second open is refused until close().
    if (open_) return fail(EMFILE);
    open_ = true;
    position_ = 0;
    return kServedFd;
}

ssize_t ServedFileSystem::read(int fd, void* buffer, std::size_t size) {
    if (fd != kServedFd || !open_) return fail(EBADF);
    const std::size_t count = source_(position_, static_cast<char*>(buffer), std::min(size, chunk_));
    position_ += count;
    return endOfFile_.pass(static_cast<ssize_t>(count));
}

// Reads of a large file come from several threads at once: they touch nothing but the source.
ssize_t ServedFileSystem::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    if (fd != kServedFd || !open_) return fail(EBADF);
    return static_cast<ssize_t>(
        source_(static_cast<std::uint64_t>(offset), static_cast<char*>(buffer), std::min(size, chunk_)));
}

ssize_t ServedFileSystem::write(int /*fd*/, const void* /*buffer*/, std::size_t /*size*/) {
    return fail(EROFS);
}

ssize_t ServedFileSystem::pwrite(int /*fd*/, const void* /*buffer*/, std::size_t /*size*/, off_t /*offset*/) {
    return fail(EROFS);
}

int ServedFileSystem::fsync(int /*fd*/) { return fail(EROFS); }
int ServedFileSystem::startWriteback(int /*fd*/) { return fail(EROFS); }

int ServedFileSystem::close(int fd) {
    if (fd != kServedFd || !open_) return fail(EBADF);
    open_ = false;
    return 0;
}

int ServedFileSystem::setLock(int fd, const struct flock& /*lock*/) {
    // The lock's type and range do not matter, so unlocking succeeds too.
    return fd == kServedFd && open_ ? 0 : fail(EBADF);
}

int ServedFileSystem::fstat(int fd, struct stat* status) {
    if (fd != kServedFd || !open_) return fail(EBADF);
    return stat(path_.c_str(), status);
}

int ServedFileSystem::stat(const char* path, struct stat* status) {
    if (path_ != path) return fail(ENOENT);
    *status = {};
    // The fields not set here stay zero, so inode, device and times are the same at each call even
    // when the source's bytes change.
    status->st_ino = 1;
    status->st_mode = S_IFREG | 0644;
    status->st_size = static_cast<off_t>(size_);
    return 0;
}

int ServedFileSystem::lstat(const char* path, struct stat* status) { return stat(path, status); }

int ServedFileSystem::fstatat(int /*folder*/, const char* /*path*/, struct stat* /*status*/, int /*flags*/) {
    return fail(ENOENT);
}

int ServedFileSystem::ftruncate(int /*fd*/, off_t /*length*/) { return fail(EROFS); }

int ServedFileSystem::fchmod(int /*fd*/, mode_t /*mode*/) { return fail(EROFS); }

int ServedFileSystem::fchown(int /*fd*/, uid_t /*owner*/, gid_t /*group*/) { return fail(EROFS); }

ssize_t ServedFileSystem::flistxattr(int /*fd*/, char* /*names*/, std::size_t /*size*/) {
    return fail(EROFS);
}

ssize_t ServedFileSystem::fgetxattr(int /*fd*/, const char* /*name*/, void* /*value*/, std::size_t /*size*/) {
    return fail(EROFS);
}

int ServedFileSystem::fsetxattr(int /*fd*/, const char* /*name*/, const void* /*value*/, std::size_t /*size*/,
                                int /*flags*/) {
    return fail(EROFS);
}

int ServedFileSystem::linkat(int /*fromFolder*/, const char* /*from*/, int /*toFolder*/, const char* /*to*/,
                             int /*flags*/) {
    return fail(EROFS);
}

int ServedFileSystem::renameat(int /*fromFolder*/, const char* /*from*/, int /*toFolder*/, const char* /*to*/,
                               unsigned /*flags*/) {
    return fail(EROFS);
}

int ServedFileSystem::unlinkat(int /*folder*/, const char* /*path*/, int /*flags*/) { return fail(EROFS); }

// The served file lies on a local file system of no particular kind.
int ServedFileSystem::statfs(const char* path, struct statfs* status) {
    if (path != path_) return fail(ENOENT);
    *status = {};
    return 0;
}

int ServedFileSystem::mkdir(const char* /*path*/, mode_t /*mode*/) { return fail(EROFS); }

int ServedFileSystem::listFolder(int /*folder*/, std::vector<std::string>& /*names*/) { return fail(EROFS); }

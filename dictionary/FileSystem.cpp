/*
 * Passes file operations straight to the POSIX calls of the same names, behind an interface that
 * callers hold by reference. Results and errno come back untouched, so short counts and
 * interrupted calls are left to the caller. The object keeps no state of its own, and descriptors
 * stay with whoever opened them.
 */
#include "FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

class PosixFileSystem final : public FileSystem {
  public:
    // The leading :: picks the system call; without it the name would find this method, which
    // would call itself without end.
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return ::pread(fd, buffer, size, offset);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override { return ::write(fd, buffer, size); }
    int fsync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int fstat(int fd, struct stat* status) override { return ::fstat(fd, status); }
    int stat(const char* path, struct stat* status) override { return ::stat(path, status); }
    int lstat(const char* path, struct stat* status) override { return ::lstat(path, status); }
    int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
    int truncate(const char* path, off_t length) override { return ::truncate(path, length); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
};

}  // namespace

// Built on the first call and shared by later ones, so the reference stays valid until static
// destruction.
FileSystem& FileSystem::system() {
    static PosixFileSystem posix;
    return posix;
}

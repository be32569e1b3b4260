#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// The system calls that the file steps make, one method each with POSIX's own contract: -1 and errno
// on failure. The program uses system(); tests put a file system in its place that fails or stops at
// a chosen call, which is how every failure path of the writing commands is exercised.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) = 0;
    virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int fstat(int fd, struct stat* status) = 0;
    virtual int stat(const char* path, struct stat* status) = 0;
    virtual int lstat(const char* path, struct stat* status) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int truncate(const char* path, off_t length) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int unlink(const char* path) = 0;

    // The real system calls.
    static FileSystem& system();
};

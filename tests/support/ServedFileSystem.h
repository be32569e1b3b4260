#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/FileSystem.h"
#include "support/EndOfFileGuard.h"

// One regular file for reading whose bytes come from a function, not a disk: for files too large to
// write in a test, for content that changes while it is read, and for reads cut at chosen places.
// Reads at a place (pread) may come from several threads at once, and call the function so.
// Every other path is missing, locks are always granted, and every other call fails with EROFS. A
// reader that keeps reading at the end gets EIO (see EndOfFileGuard).
class ServedFileSystem : public FileSystem {
  public:
    // Copies up to `size` bytes from `offset` into `bytes` and returns how many; 0 is the end.
    using Source = std::function<std::size_t(std::uint64_t offset, char* bytes, std::size_t size)>;

    // `size` is what fstat() reports; the file ends wherever the source ends. No read returns more
    // than `chunk` bytes.
    ServedFileSystem(std::string path, std::uint64_t size, Source source, std::size_t chunk);

    // Serves `bytes` as they stand.
    static ServedFileSystem of(std::string path, std::string bytes, std::size_t chunk);
    // The source that serves `bytes` as they stand, for a source that adds to it.
    static Source sourceOf(std::string bytes);

    int open(const char* path, int flags, mode_t mode) override;
    int openat(int folder, const char* path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override;
    int fsync(int fd) override;
    int startWriteback(int fd) override;
    int close(int fd) override;
    void closeInBackground(int fd) override { close(fd); }
    int setLock(int fd, const struct flock& lock) override;
    int fstat(int fd, struct stat* status) override;
    int stat(const char* path, struct stat* status) override;
    int lstat(const char* path, struct stat* status) override;
    int statfs(const char* path, struct statfs* status) override;
    int refreshStatus(int /*fd*/) override { return 0; }
    int fstatat(int folder, const char* path, struct stat* status, int flags) override;
    int ftruncate(int fd, off_t length) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    ssize_t flistxattr(int fd, char* names, std::size_t size) override;
    ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) override;
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override;
    int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override;
    int renameat(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override;
    int unlinkat(int folder, const char* path, int flags) override;
    int mkdir(const char* path, mode_t mode) override;
    int listFolder(int folder, std::vector<std::string>& names) override;
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds /*duration*/) override {}

  private:
    std::string path_;
    std::uint64_t size_;
    Source source_;
    std::size_t chunk_;
    std::uint64_t position_ = 0;
    bool open_ = false;
    EndOfFileGuard endOfFile_;
};

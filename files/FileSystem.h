#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The system calls that the file steps make, one method each with POSIX's own contract: -1 and errno
// on failure. The program uses system(); tests put a file system in its place that fails or stops at
// a chosen call, which is how every failure path of the writing commands is exercised. The clock and
// the sleep of a lock wait come through here too, so that a test can wait without sleeping.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual int openat(int folder, const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) = 0;
    virtual ssize_t write(int fd, const void* buffer, std::size_t size) = 0;
    virtual ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) = 0;
    virtual int fsync(int fd) = 0;
    // sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE): starts writing the file's changed pages out
    // without waiting, so that a later fsync has less left to wait for.
    virtual int startWriteback(int fd) = 0;
    virtual int close(int fd) = 0;
    // close(fd) on a thread of its own, for a descriptor whose close may take long and whose result
    // nobody needs; closes at once where no thread can be had.
    virtual void closeInBackground(int fd) = 0;
    // fcntl(fd, F_OFD_SETLK, &lock): an open file description lock, never waited for.
    virtual int setLock(int fd, const struct flock& lock) = 0;
    virtual int fstat(int fd, struct stat* status) = 0;
    virtual int stat(const char* path, struct stat* status) = 0;
    virtual int lstat(const char* path, struct stat* status) = 0;
    // statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS): has a network client ask
    // the server for the file's status afresh, so that its size and times, and how far reads of it go,
    // are the server's and not what the client last saw.
    virtual int refreshStatus(int fd) = 0;
    // statfs(2): what file system holds the path, and its kind.
    virtual int statfs(const char* path, struct statfs* status) = 0;
    virtual int fstatat(int folder, const char* path, struct stat* status, int flags) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual ssize_t flistxattr(int fd, char* names, std::size_t size) = 0;
    virtual ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) = 0;
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) = 0;
    virtual int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) = 0;
    // renameat2(2); `flags` 0 is a plain renameat, RENAME_EXCHANGE swaps the two names.
    virtual int renameat(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) = 0;
    virtual int unlinkat(int folder, const char* path, int flags) = 0;
    virtual int mkdir(const char* path, mode_t mode) = 0;
    // The names in the open folder, "." and ".." left out: opendir and readdir on a descriptor of its
    // own, with their errno.
    virtual int listFolder(int folder, std::vector<std::string>& names) = 0;

    [[nodiscard]] virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;

    // The real system calls. The first use also makes a write past the file-size limit fail with
    // EFBIG instead of ending the process by SIGXFSZ, so that the user sees it as a failed step.
    static FileSystem& system();
};

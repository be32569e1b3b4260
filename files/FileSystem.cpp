/*
 * Carries out the abstract file steps with real Linux calls. The plain forwarding methods hand
 * back the call's result with errno as the call left it, so a caller must read errno before its
 * next step. Nothing here retries: interrupted calls and short reads or writes are the caller's to
 * handle. The object has no fields of its own, but building it, on the first use of system(),
 * changes a signal setting of the whole process.
 */
#include "files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

class PosixFileSystem final : public FileSystem {
  public:
    PosixFileSystem() { std::signal(SIGXFSZ, SIG_IGN); }

    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        return ::openat(folder, path, flags, mode);
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return ::pread(fd, buffer, size, offset);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override { return ::write(fd, buffer, size); }
    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override {
        return ::pwrite(fd, buffer, size, offset);
    }
    int fsync(int fd) override { return ::fsync(fd); }
    // Offset 0 with length 0 covers the file to its end. Metadata is not written and completion is
    // not awaited, so only fsync() can tell that the content is on disk.
    int startWriteback(int fd) override { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
    int close(int fd) override { return ::close(fd); }
    void closeInBackground(int fd) override {
        try {
            // The descriptor belongs to the thread from here on, so the caller must neither use
            // nor close it again. A thread that cannot start throws before the lambda runs, so
            // just one of the two closes happens.
            std::thread([fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd);
        }
    }
    int setLock(int fd, const struct flock& lock) override {
        struct flock request = lock;
        return ::fcntl(fd, F_OFD_SETLK, &request);
    }
    int fstat(int fd, struct stat* status) override { return ::fstat(fd, status); }
    int stat(const char* path, struct stat* status) override { return ::stat(path, status); }
    int lstat(const char* path, struct stat* status) override { return ::lstat(path, status); }
    int statfs(const char* path, struct statfs* status) override { return ::statfs(path, status); }
    int refreshStatus(int fd) override {
        // The status read here is dropped; the call matters for what it makes the kernel fetch.
        // The empty path with AT_EMPTY_PATH asks about fd itself.
        struct statx fresh = {};
        return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh);
    }
    int fstatat(int folder, const char* path, struct stat* status, int flags) override {
        return ::fstatat(folder, path, status, flags);
    }
    int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
    int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
    ssize_t flistxattr(int fd, char* names, std::size_t size) override {
        return ::flistxattr(fd, names, size);
    }
    ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
        return ::fgetxattr(fd, name, value, size);
    }
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override {
        return ::fsetxattr(fd, name, value, size, flags);
    }
    int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        return ::linkat(fromFolder, from, toFolder, to, flags);
    }
    int renameat(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override {
        // Plain renameat has no parameter for flags, hence renameat2.
        return ::renameat2(fromFolder, from, toFolder, to, flags);
    }
    int unlinkat(int folder, const char* path, int flags) override { return ::unlinkat(folder, path, flags); }
    int mkdir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }

    int listFolder(int folder, std::vector<std::string>& names) override {
        // Opening "." anew gives a read position of its own, so the listing starts at the first
        // entry and closedir() leaves the caller's descriptor open. A dup() would share the
        // position.
        const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own < 0) return -1;
        DIR* const entries = ::fdopendir(own);
        if (!entries) {
            const int error = errno;
            ::close(own);
            // A successful fdopendir() takes over the descriptor, a failed one does not, so it is
            // closed here, and that close may overwrite the errno to report.
            errno = error;
            return -1;
        }
        names.clear();
        // readdir() returns null both at the end and on an error; only an errno that was zero
        // before tells them apart.
        errno = 0;
        while (const dirent* entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        // Saved before closedir() can change it. After a failed read, the names found so far stay
        // in the list, so a caller must check the result before using them.
        const int error = errno;
        ::closedir(entries);
        errno = error;
        return error == 0 ? 0 : -1;
    }

    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

FileSystem& FileSystem::system() {
    static PosixFileSystem posix;
    return posix;
}

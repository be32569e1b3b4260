#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileSystem.h"
#include "support/EndOfFileGuard.h"

// The system calls that the file layer makes, for choosing where a fault strikes.
enum class Call {
    Open,
    Openat,
    Read,
    Pread,
    Write,
    Pwrite,
    Fsync,
    StartWriteback,
    Close,
    Lock,
    Fstat,
    Stat,
    Lstat,
    Fstatat,
    Ftruncate,
    Fchmod,
    Fchown,
    Flistxattr,
    Fgetxattr,
    Fsetxattr,
    Linkat,
    Renameat,
    Unlinkat,
    Mkdir,
    ListFolder,
    Statfs,
    RefreshStatus
};
inline constexpr std::size_t kCallKinds = 27;

[[nodiscard]] std::string_view callName(Call call);

// Passes every call to the real system, except those it was told to fail: the nth call of one kind
// (counting from 1) fails with the given errno and nothing happens on disk. Several faults may be set,
// so that the undoing of a first failure can fail too. It can also make every
// write short, to prove that short writes are carried on, cut every read short, or end the whole process at
// the nth call of any kind, as a crash would, before that call happens. A reader that keeps reading at
// the end of a file gets EIO (see EndOfFileGuard).
class FaultyFileSystem : public FileSystem {
  public:
    // The exit status of a process ended by exitAt().
    static constexpr int kExitStatus = 86;

    void failAt(Call call, int nth, int error);
    // Once a fault set by failAt() has struck, every later call of kind `call` fails with `error`: for
    // the undoing of a failure that fails too.
    void failOnceStruck(Call call, int error) { afterStrike_.push_back({call, 0, error}); }
    void limitWritesTo(std::size_t bytes) { writeLimit_ = bytes; }
    // Cuts every read to at most `bytes`, so that a few lines take several reads.
    void limitReadsTo(std::size_t bytes) { readLimit_ = bytes; }
    void exitAt(int nth) { exitAt_ = nth; }

    // Every call made so far, in order.
    [[nodiscard]] const std::vector<Call>& journal() const { return journal_; }

    // Whether a fault struck: a run that never reached the nth call completed untouched by it.
    [[nodiscard]] bool struck() const {
        return std::any_of(struck_.begin(), struck_.end(), [](int struck) { return struck > 0; });
    }
    // How many calls of this kind were made, and how many of them a fault struck.
    [[nodiscard]] int calls(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    [[nodiscard]] int struck(Call call) const { return struck_[static_cast<std::size_t>(call)]; }

    int open(const char* path, int flags, mode_t mode) override;
    int openat(int folder, const char* path, int flags, mode_t mode) override;
    ssize_t read(int fd, void* buffer, std::size_t size) override;
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override;
    ssize_t write(int fd, const void* buffer, std::size_t size) override;
    ssize_t pwrite(int fd, const void* buffer, std::size_t size, off_t offset) override;
    int fsync(int fd) override;
    int startWriteback(int fd) override;
    int close(int fd) override;
    // Closes at once, as a close, so that the calls come in one order on every run.
    void closeInBackground(int fd) override { close(fd); }
    int setLock(int fd, const struct flock& lock) override;
    int fstat(int fd, struct stat* status) override;
    int stat(const char* path, struct stat* status) override;
    int lstat(const char* path, struct stat* status) override;
    int statfs(const char* path, struct statfs* status) override;
    int refreshStatus(int fd) override;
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
    // The real clock, or with stopClock() one that only sleeps move on.
    std::chrono::steady_clock::time_point now() override;
    void sleepFor(std::chrono::milliseconds duration) override;

    // From here on, time passes only by sleepFor(), which returns at once: a wait is then measured
    // without being waited.
    void stopClock() { stoppedClock_ = std::chrono::steady_clock::now(); }
    // The time that sleepFor() was asked to sleep in all.
    [[nodiscard]] std::chrono::milliseconds slept() const { return slept_; }

    // Whether a reader kept on reading at the end of a file.
    [[nodiscard]] bool readerLostTheEnd() const { return endOfFile_.lostTheEnd(); }

  private:
    // Counts the call; true when this one is to fail, with errno already set.
    bool strikes(Call call);

    FileSystem& real_ = FileSystem::system();
    std::array<int, kCallKinds> counts_{};
    struct Fault {
        Call call;
        int nth;
        int error;
    };
    std::vector<Fault> faults_;
    std::vector<Fault> afterStrike_;
    std::array<int, kCallKinds> struck_{};
    std::size_t writeLimit_ = 0;
    std::size_t readLimit_ = 0;
    int exitAt_ = 0;
    std::vector<Call> journal_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> stoppedClock_;
    std::chrono::milliseconds slept_{0};
    EndOfFileGuard endOfFile_;
};

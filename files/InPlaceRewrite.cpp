#include "files/InPlaceRewrite.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "files/BlockSize.h"
#include "files/FileVersion.h"
#include "files/SystemCall.h"
#include "files/TemporaryName.h"
#include "files/WriteProgress.h"

namespace {

// The user's cache folder, by the XDG base directory rules; empty when there is no home to put it in.
std::string cacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return cache;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache";
    const passwd* user = ::getpwuid(::geteuid());
    if (user && user->pw_dir && user->pw_dir[0] == '/') return std::string(user->pw_dir) + "/.cache";
    return {};
}

Result<> makeFolder(FileSystem& fs, const std::string& path) {
    if (fs.mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    return {};
}

// Copies the whole content of `from` over `to` from its start, and gives how many bytes; what `to`
// held past them stays.
Result<std::uint64_t> copyContent(FileSystem& fs, int from, int to) {
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    std::uint64_t copied = 0;
    for (;;) {
        const ssize_t got =
            retry([&] { return fs.pread(from, block.get(), kBlockSize, static_cast<off_t>(copied)); });
        if (got < 0) return lastError();
        if (got == 0) return copied;
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = retry([&] {
                return fs.pwrite(to, block.get() + put, static_cast<std::size_t>(got - put),
                                 static_cast<off_t>(copied) + put);
            });
            if (wrote < 0) return lastError();
            // A write that takes nothing at all will not take more on a retry.
            if (wrote == 0) return IoError::DiskFull;
            put += wrote;
        }
        copied += static_cast<std::uint64_t>(got);
    }
}

}  // namespace

Result<> InPlaceRewrite::start() {
    if (Result<> result = makeCopy(); result.failed()) return result;
    // The copy is of the version that the list was checked against, or the rewrite does not start.
    struct stat now = {};
    if (fs_.fstat(locked_.fd(), &now) != 0) return lastError();
    if (!sameVersion(now, locked_.status())) return IoError::FileChanged;
    const Result<int> fd = openForWritingOver();
    if (fd.failed()) return fd.error();
    fd_ = *fd;
    lines_.start(fd_, {.afterBlock = tellingProgress(progress_, locked_), .behind = true});
    return {};
}

Result<> InPlaceRewrite::makeCopy() {
    const std::string cache = cacheFolder();
    if (cache.empty()) return IoError::FileNotFound;
    const std::string folder = cache + "/trovelin";
    if (Result<> result = makeFolder(fs_, cache); result.failed()) return result;
    if (Result<> result = makeFolder(fs_, folder); result.failed()) return result;
    const std::string prefix = folder + "/" + baseOf(locked_.path()) + ".copy-";
    const auto name = makeUnderRandomName(prefix, [&](const std::string& candidate) {
        copyFd_ =
            retry([&] { return fs_.open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
        return copyFd_ >= 0 ? 0 : -1;
    });
    if (!name) return lastError();
    copyPath_ = *name;
    const Result<std::uint64_t> copied = copyContent(fs_, locked_.fd(), copyFd_);
    if (copied.failed()) return copied.error();
    copied_ = *copied;
    if (retry([&] { return fs_.fsync(copyFd_); }) != 0) return lastError();
    return {};
}

// A descriptor of its own, from the file's start: the locked one appends. It must reach the locked
// file itself.
Result<int> InPlaceRewrite::openForWritingOver() const {
    const int fd = retry(
        [&] { return fs_.open(locked_.path().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0); });
    if (fd < 0) return lastError();
    struct stat opened = {};
    Result<int> result = fd;
    if (fs_.fstat(fd, &opened) != 0) {
        result = lastError();
    } else if (!sameFile(opened, locked_.status())) {
        result = IoError::FileChanged;
    }
    if (result.failed()) fs_.close(fd);
    return result;
}

Result<> InPlaceRewrite::finish() {
    finishBegun_ = true;
    if (Result<> result = lines_.flush(); result.failed()) return result;
    if (retry([&] { return fs_.ftruncate(fd_, static_cast<off_t>(lines_.written())); }) != 0)
        return lastError();
    if (retry([&] { return fs_.fsync(fd_); }) != 0) return lastError();
    finished_ = true;
    // Any other length means that another program wrote to the file too.
    struct stat now = {};
    if (fs_.fstat(fd_, &now) == 0 && static_cast<std::uint64_t>(now.st_size) == lines_.written()) {
        written_ = identityOf(now, locked_.identity().throughLink);
    }
    // The new content is on disk; a close that fails now cannot take it back.
    fs_.close(std::exchange(fd_, -1));
    removeCopy();
    return {};
}

// Through the descriptor that wrote the new content: the name may lead elsewhere by now, and the file
// written is the one that must get its words back, under every name it has.
Result<> InPlaceRewrite::writeCopyBack() {
    const Result<std::uint64_t> restored = copyContent(fs_, copyFd_, fd_);
    Result<> result;
    if (restored.failed()) {
        result = restored.error();
    } else if (*restored != copied_) {
        result = IoError::ReadBeyondEnd;
    }
    if (!result.failed() && retry([&] { return fs_.ftruncate(fd_, static_cast<off_t>(copied_)); }) != 0)
        result = lastError();
    if (!result.failed() && retry([&] { return fs_.fsync(fd_); }) != 0) result = lastError();
    return result;
}

void InPlaceRewrite::abandon() {
    lines_.abandon();
    bool restored = true;
    if (fd_ >= 0) {
        if (!finished_ && (finishBegun_ || lines_.wroteAny())) restored = !writeCopyBack().failed();
        fs_.close(std::exchange(fd_, -1));
    }
    // A copy that is all that holds the old words stays where the user can find it.
    if (restored) removeCopy();
    if (copyFd_ >= 0) fs_.close(std::exchange(copyFd_, -1));
}

void InPlaceRewrite::removeCopy() {
    if (copyPath_.empty()) return;
    fs_.unlinkat(AT_FDCWD, copyPath_.c_str(), 0);
    copyPath_.clear();
}

#include "files/LockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "files/FileVersion.h"
#include "files/LineWriter.h"
#include "files/SmallFile.h"
#include "files/SystemCall.h"
#include "files/TemporaryName.h"

namespace {

// A lock file let go of on another machine can look taken here for as long as the folder's client
// keeps what it saw of names: about fifteen seconds for sshfs as it is mounted by default.
constexpr auto kWaitForHolder = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(100);
// A holder touches its lock file this often, and one that nobody touched for this long was left by
// a holder that is gone.
constexpr auto kTouchEvery = std::chrono::seconds(5);
constexpr auto kUntouchedFor = std::chrono::seconds(60);

constexpr std::string_view kTitle = "trovelin lock 1\n";

std::string thisHost() {
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// This machine's boot, which tells a process number of this boot from one of an earlier one.
std::string thisBoot(FileSystem& fs) {
    std::string boot = smallFileContent(fs, "/proc/sys/kernel/random/boot_id");
    while (!boot.empty() && boot.back() == '\n') boot.pop_back();
    return boot;
}

std::string contentFor(const std::string& host, const std::string& boot, long process) {
    return std::string(kTitle) + "host " + host + "\nboot " + boot + "\npid " + std::to_string(process) +
           "\n";
}

// What a lock file says of its holder, and its boot; none for a file that is not a whole lock file.
struct Holder {
    LockHolder who;
    std::string boot;
};

std::optional<std::string_view> valueAfter(std::string_view& text, std::string_view key) {
    if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ') return std::nullopt;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
    text.remove_prefix(end + 1);
    return value;
}

std::optional<Holder> holderIn(std::string_view text) {
    if (!text.starts_with(kTitle)) return std::nullopt;
    text.remove_prefix(kTitle.size());
    const auto host = valueAfter(text, "host");
    const auto boot = host ? valueAfter(text, "boot") : std::nullopt;
    const auto process = boot ? valueAfter(text, "pid") : std::nullopt;
    if (!process) return std::nullopt;
    char* end = nullptr;
    const long number = std::strtol(std::string(*process).c_str(), &end, 10);
    if (number <= 0) return std::nullopt;
    return Holder{{std::string(*host), number}, std::string(*boot)};
}

// A lock file as seen once: what it says and when it was last touched.
struct Seen {
    std::string content;
    std::int64_t touched = 0;

    friend bool operator==(const Seen&, const Seen&) = default;
};

// The lock file at `path` as it is now, through a descriptor of its own, which some shared folders'
// clients show afresh where a look at the name would not; none where it is gone.
Result<std::optional<Seen>> look(FileSystem& fs, const std::string& path) {
    const int fd = retry([&] { return fs.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0); });
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<Seen>();
        return lastError();
    }
    Seen seen;
    struct stat status = {};
    Result<std::optional<Seen>> result = std::optional<Seen>();
    // Its time as the server has it, not as the client last saw it.
    (void)fs.refreshStatus(fd);
    if (fs.fstat(fd, &status) != 0) {
        result = lastError();
    } else {
        seen.touched = identityOf(status, false).modifiedNanoseconds;
        seen.content = descriptorContent(fs, fd);
        result = std::optional<Seen>(std::move(seen));
    }
    fs.close(fd);
    return result;
}

// Removes the lock file at `path` left behind, as it was `left`, unless another has taken its place
// meanwhile; gives whether it did.
Result<bool> removeLeftBehind(FileSystem& fs, const std::string& path, const Seen& left) {
    // Moved aside first, and looked at there: another waiter may have taken it over and made its own
    // in the moment since it was seen, and that one must not go.
    const std::optional<std::string> aside =
        makeUnderRandomName(path + ".stale-", [&](const std::string& name) {
            return retry([&] { return fs.renameat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), 0); });
        });
    // Gone already, taken over by another, or one that cannot be moved: waited for, as one in use is.
    if (!aside) return false;
    const Result<std::optional<Seen>> moved = look(fs, *aside);
    if (!moved.failed() && *moved == left) {
        fs.unlinkat(AT_FDCWD, aside->c_str(), 0);
        return true;
    }
    // Another's fresh lock file goes back under its name unless yet another is there by now.
    (void)retry(
        [&] { return fs.renameat(AT_FDCWD, aside->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE); });
    return false;
}

// Whether the process of this machine that holds the lock file is gone.
bool isGone(const Holder& holder) {
    return ::kill(static_cast<pid_t>(holder.who.process), 0) != 0 && errno == ESRCH;
}

}  // namespace

// Beside the file itself, wherever a link to it lies, so that every name of it meets one lock file.
std::string LockFile::nameFor(const std::string& dictionary) {
    char resolved[PATH_MAX];
    const std::string target = ::realpath(dictionary.c_str(), resolved) ? std::string(resolved) : dictionary;
    return folderOf(target) + "/." + baseOf(target) + ".trovelin-lock";
}

Result<bool> LockFile::make() {
    fd_ = retry(
        [&] { return fs_.open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); });
    if (fd_ < 0) {
        const int error = errno;
        if (error == EEXIST) return false;
        if (error != EACCES && error != EPERM && error != EROFS) return IoError::fromErrno(error);
        // Some clients refuse a name that another machine has just made rather than say it exists
        // (sshfs says EPERM): the lock file there is taken. Only a folder that refuses where no lock
        // file is, even once it has been asked again, takes no new file; it has the write lock alone.
        // One that cannot be looked at is there, and taken.
        const Result<std::optional<Seen>> there = look(fs_, path_);
        if (there.failed() || *there || !std::exchange(askedAgain_, true)) return false;
        return true;
    }
    // Readable by everyone who waits for it, whatever the user's umask left of its mode.
    (void)fs_.fchmod(fd_, 0644);
    Result<> written = writeAll(fs_, fd_, content_.data(), content_.size());
    if (!written.failed() && retry([&] { return fs_.fsync(fd_); }) != 0) written = lastError();
    // A client that lets the same name be made again beside it keeps no two writers apart.
    if (!written.failed()) {
        const int second = retry([&] {
            return fs_.open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        });
        if (second >= 0) {
            fs_.close(second);
            written = IoError::UnguardedFolder;
        }
    }
    if (written.failed()) {
        release();
        return written.error();
    }
    return true;
}

Result<std::optional<LockHolder>> LockFile::take() {
    const std::string host = thisHost();
    const std::string boot = thisBoot(fs_);
    content_ = contentFor(host, boot, static_cast<long>(::getpid()));
    std::optional<LockHolder> tookOver;
    const auto start = fs_.now();
    // The lock file as last seen, and since when it has looked so.
    std::optional<Seen> watched;
    auto watchedSince = start;
    for (;;) {
        const Result<bool> made = make();
        if (made.failed()) return made.error();
        if (*made) {
            if (fd_ >= 0) toucher_ = std::thread([this] { keepTouching(); });
            return tookOver;
        }
        const Result<std::optional<Seen>> seen = look(fs_, path_);
        if (seen.failed()) return seen.error();
        const auto now = fs_.now();
        std::optional<Holder> holder;
        // Another machine's lock file, or one that says nothing of its holder, which nobody has yet
        // been seen to touch.
        bool untouchedElsewhere = false;
        if (*seen) {
            holder = holderIn((*seen)->content);
            if (watched != *seen) {
                watched = *seen;
                watchedSince = now;
            }
            const bool elsewhere = !holder || holder->who.host != host || holder->boot != boot;
            untouchedElsewhere = elsewhere && watchedSince == start;
            // Left behind by a process of this machine that is gone, or on another machine by one
            // that nobody has seen touch it.
            if ((!elsewhere && isGone(*holder)) || (elsewhere && now - watchedSince >= kUntouchedFor)) {
                const Result<bool> removed = removeLeftBehind(fs_, path_, *watched);
                if (removed.failed()) return removed.error();
                if (*removed) {
                    tookOver = holder ? holder->who : LockHolder{};
                    watched.reset();
                    continue;
                }
            }
        }
        // A holder is waited for only so long, and so is a lock file that is gone but still looks
        // taken; another machine's that nobody touches is watched until it counts as left behind.
        if (now - start >= kWaitForHolder && !untouchedElsewhere) return IoError::FileInUse;
        if (progress_)
            progress_->waitingForFile(dictionary_, holder ? std::optional(holder->who) : std::nullopt);
        fs_.sleepFor(kPoll);
    }
}

void LockFile::keepTouching() {
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, kTouchEvery, [this] { return stopping_; })) {
        // Writing its content again moves its modification time, which is what the others watch.
        (void)retry([&] { return fs_.pwrite(fd_, content_.data(), content_.size(), 0); });
    }
}

void LockFile::release() {
    if (toucher_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        toucher_.join();
    }
    if (fd_ < 0) return;
    // Closed first: a FUSE client keeps a file removed while open under a hidden name of its own.
    fs_.close(std::exchange(fd_, -1));
    // A holder that went quiet too long may have had its lock file taken over: the new holder's stays.
    const Result<std::optional<Seen>> there = look(fs_, path_);
    if (!there.failed() && *there && (*there)->content == content_) fs_.unlinkat(AT_FDCWD, path_.c_str(), 0);
}

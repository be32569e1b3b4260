#include "SystemConditions.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

// A mount namespace of the process's own, entered once, so that tmpfs mounts vanish with the process.
// Where it cannot be had, mounts are made and removed in the shared namespace.
void isolateMounts() {
    static const bool isolated = [] {
        if (unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)isolated;
}

}  // namespace

TmpfsMount::TmpfsMount(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)) {
    isolateMounts();
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        refusal_ = why("mounting a tmpfs needs root and a system that allows it");
    }
}

TmpfsMount::~TmpfsMount() {
    if (refusal_.empty()) umount2(folder_.c_str(), MNT_DETACH);
}

std::string TmpfsMount::remountReadOnly() {
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) !=
        0) {
        return why("remounting the tmpfs read-only");
    }
    return {};
}

Immutable::Immutable(std::filesystem::path path) : path_(std::move(path)) { refusal_ = setFlag(true); }

Immutable::~Immutable() {
    if (refusal_.empty()) (void)setFlag(false);
}

std::string Immutable::setFlag(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return why("opening " + path_.string());
    int flags = 0;
    std::string refusal;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        refusal = why("the file system keeps no inode flags");
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) refusal = why("setting the immutable flag needs root");
    }
    ::close(fd);
    return refusal;
}

void handToUnprivileged(const std::filesystem::path& folder) {
    if (geteuid() != 0) return;
    const auto give = [](const std::filesystem::path& path) {
        if (lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
            throw std::runtime_error(why("giving " + path.string() + " away"));
        }
    };
    give(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) give(entry.path());
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 || setuid(kUnprivilegedUser) != 0) {
            _exit(1);
        }
        const std::string text = body();
        const bool sent = ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

FileLimit::FileLimit(int spare) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    // The lowest free descriptor is where the next open lands; the limit counts descriptor numbers.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    struct rlimit lowered = previous_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree + spare);
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
        throw std::runtime_error(why("lowering the open-file limit"));
}

FileLimit::~FileLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }

/*
 * Puts real system conditions in place for as long as an object lives: a size-limited tmpfs, an
 * immutable inode, a lowered open-file limit. The mount and flag constructors keep a failed system
 * call as text in refusal_, and their destructors undo only what an empty refusal_ shows was done.
 * FileLimit throws instead, and puts the saved limit back at the end.
 */
#include "SystemConditions.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

// A mount namespace of the process's own, entered once, so that tmpfs mounts vanish with the process.
// Where it cannot be had, mounts are made and removed in the shared namespace.
void isolateMounts() {
    // The static runs unshare once per process. A new namespace starts with the propagation of the
    // old one, so without MS_PRIVATE on the whole tree, mounts made here could spread back.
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

std::string TmpfsMount::remountReadOnly() { return remount(MS_RDONLY); }

std::string TmpfsMount::remountWritable() { return remount(0); }

std::string TmpfsMount::remount(unsigned long readOnly) {
    // A remount replaces the per-mount flags, so nosuid and nodev are passed again or they would
    // be dropped.
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | readOnly | MS_NOSUID | MS_NODEV, nullptr) !=
        0) {
        return why(readOnly ? "remounting the tmpfs read-only" : "remounting the tmpfs writable");
    }
    return {};
}

void TmpfsMount::fill() const {
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    const std::string page(4096, 'x');
    // Flushing after each page makes a full mount fail the stream at once, which ends the loop.
    while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {
    }
}

void TmpfsMount::makeRoom() const { std::filesystem::remove(folder_ / "filler"); }

Immutable::Immutable(std::filesystem::path path) : path_(std::move(path)) { refusal_ = setFlag(true); }

Immutable::~Immutable() {
    if (refusal_.empty()) (void)setFlag(false);
}

std::string Immutable::setFlag(bool on) const {
    // Read-only, since an immutable file cannot be opened for writing and the same path clears the
    // flag.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return why("opening " + path_.string());
    int flags = 0;
    std::string refusal;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        refusal = why("the file system keeps no inode flags");
    } else {
        // Changes one bit of the flags just read, so the inode's others survive.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) refusal = why("setting the immutable flag needs root");
    }
    ::close(fd);
    return refusal;
}

FileLimit::FileLimit(int spare) {
    getrlimit(RLIMIT_NOFILE, &previous_);
    // The lowest free descriptor is where the next open lands; the limit counts descriptor numbers.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    struct rlimit lowered = previous_;
    // With descriptors 0 to 4 open and spare 2, lowestFree is 5 and the limit 7, leaving 5 and 6
    // to open.
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree) + static_cast<rlim_t>(spare);
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
        throw std::runtime_error(why("lowering the open-file limit"));
}

FileLimit::~FileLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }

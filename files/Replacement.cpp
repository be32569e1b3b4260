#include "files/Replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/FileVersion.h"
#include "files/SystemCall.h"
#include "files/TemporaryName.h"
#include "files/WriteProgress.h"

namespace {

// Temporary files are named "." + the replaced file's name + this mark + random letters.
constexpr std::string_view kTemporaryMark = ".new-";

std::string temporaryPrefixFor(const std::string& base) { return "." + base + std::string(kTemporaryMark); }

// A file system that keeps no owners or modes (FAT, some network shares) says so with one of these
// rather than EPERM. There is nothing of the kind to keep, and what can be kept is.
bool keepsNone(int error) { return error == ENOSYS || error == EOPNOTSUPP || error == EINVAL; }

// Extended attributes, and with them POSIX ACLs, go to the new file where the file system keeps
// them. One that cannot be read or set (unsupported there, or a label that only the system may set)
// is left behind: the content matters more than the attribute.
void copyExtendedAttributes(FileSystem& fs, int from, int to) {
    const ssize_t listed = fs.flistxattr(from, nullptr, 0);
    if (listed <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t got = fs.flistxattr(from, names.data(), names.size());
    if (got <= 0) return;
    const char* const end = names.data() + got;
    for (const char* name = names.data(); name < end; name += std::strlen(name) + 1) {
        const ssize_t length = fs.fgetxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t read = fs.fgetxattr(from, name, value.data(), value.size());
        if (read >= 0) fs.fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
    }
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

Result<bool> Replacement::start() {
    std::string target = locked_.path();
    if (locked_.identity().throughLink) {
        char resolved[PATH_MAX];
        if (!::realpath(locked_.path().c_str(), resolved)) return lastError();
        target = resolved;
    }
    target_ = baseOf(target);
    const std::string folder = folderOf(target);
    folderFd_ = retry([&] { return fs_.open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0); });
    if (folderFd_ < 0) return lastError();
    removeLeftovers();
    if (Result<> created = createTemporary(); created.failed()) {
        // A folder that only its owner may add to, say, with a file in it that others may write.
        if (created.error() == IoError::AccessDenied) return false;
        return created.error();
    }
    lines_.start(
        fd_, {.afterBlock = tellingProgress(progress_, locked_), .behind = true, .startsWriteback = true});
    return giveReplacedAttributes();
}

// The unnamed file is linked in through /proc/self/fd, which a chroot or a sandbox may lack, or show
// as something else: it is used only when it shows this process's own descriptors.
bool Replacement::procShowsDescriptors() const {
    struct stat shown = {};
    struct stat folder = {};
    return fs_.stat(descriptorPath(folderFd_).c_str(), &shown) == 0 && fs_.fstat(folderFd_, &folder) == 0 &&
           sameFile(shown, folder);
}

Result<> Replacement::createTemporary() {
    if (procShowsDescriptors()) {
        // A file without a name leaves nothing behind when the program dies before it is put in place.
        fd_ = retry([&] { return fs_.openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
        if (fd_ >= 0) return {};
        // Any other failure is the folder's, which a named file would meet too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return lastError();
    }
    return createNamedTemporary();
}

// The name is there from the start, and the next replacement removes it if a crash left it.
Result<> Replacement::createNamedTemporary() {
    const auto name = makeUnderRandomName(temporaryPrefixFor(target_), [&](const std::string& candidate) {
        fd_ = retry([&] {
            return fs_.openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        });
        return fd_ >= 0 ? 0 : -1;
    });
    if (!name) return lastError();
    temporary_ = *name;
    return {};
}

// Under the write lock no other process of the program is writing a new file for this one, so a
// file of this user's with a temporary name is one that a crash left. Another user's file of that
// shape is theirs to keep, and a folder that may be written but not listed keeps them all: they hold
// no more than an earlier version held, under its permission bits.
void Replacement::removeLeftovers() {
    std::vector<std::string> names;
    if (fs_.listFolder(folderFd_, names) != 0) return;
    const std::string prefix = temporaryPrefixFor(target_);
    for (const std::string& name : names) {
        if (!isRandomNameAfter(prefix, name)) continue;
        struct stat status = {};
        if (fs_.fstatat(folderFd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) fs_.unlinkat(folderFd_, name.c_str(), 0);
    }
}

// Done before the first byte is written, while the new file is still private to its writer. Only root
// may give a file away, and only to a group that its owner is in; anyone else would make the
// dictionary theirs (EPERM), and the file is then not replaced but written over.
Result<bool> Replacement::giveReplacedAttributes() {
    const struct stat& replaced = locked_.status();
    if (fs_.fchown(fd_, replaced.st_uid, replaced.st_gid) != 0 && !keepsNone(errno)) {
        if (errno == EPERM) return false;
        return lastError();
    }
    // The attributes first: an access list among them sets the group bits, which the mode then
    // settles.
    copyExtendedAttributes(fs_, locked_.fd(), fd_);
    if (fs_.fchmod(fd_, replaced.st_mode & 07777) != 0 && !keepsNone(errno)) {
        if (errno == EPERM) return false;
        return lastError();
    }
    return true;
}

Result<> Replacement::finish() {
    placed_.reset();
    Result<> result = lines_.flush();
    if (!result.failed() && retry([&] { return fs_.fsync(fd_); }) != 0) result = lastError();
    struct stat written = {};
    if (!result.failed() && fs_.fstat(fd_, &written) != 0) result = lastError();
    if (!result.failed()) result = linkTemporary(written);
    if (!result.failed()) {
        // A close that fails has still released the descriptor; retrying could close another file's.
        if (fs_.close(std::exchange(fd_, -1)) != 0) result = lastError();
    }
    if (!result.failed()) result = putInPlace();
    if (result.failed()) return result;
    notePlaced(written);
    return flushFolder();
}

// The rename changed the new file's change time, so its version is looked at under its new name; a
// name that leads elsewhere by then, or to other bytes, leaves the version untold.
void Replacement::notePlaced(const struct stat& written) {
    // Where only the content tells versions apart, a look at the name says nothing of what it holds.
    if (contentIsTheProof(locked_.kind())) return;
    struct stat named = {};
    if (fs_.fstatat(folderFd_, target_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (sameFile(named, written) && named.st_size == written.st_size) {
        placed_ = identityOf(named, locked_.identity().throughLink);
    }
}

Result<> Replacement::linkTemporary(const struct stat& written) {
    if (!temporary_.empty()) return {};
    const std::string unnamed = descriptorPath(fd_);
    const auto name = makeUnderRandomName(temporaryPrefixFor(target_), [&](const std::string& candidate) {
        return retry([&] {
            return fs_.linkat(AT_FDCWD, unnamed.c_str(), folderFd_, candidate.c_str(), AT_SYMLINK_FOLLOW);
        });
    });
    if (!name) return lastError();
    temporary_ = *name;
    // /proc was looked at before, but what it links in is looked at too: only the new file may come in
    // under the new name, never another that a false /proc led to.
    struct stat linked = {};
    if (fs_.fstatat(folderFd_, temporary_.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (!sameFile(linked, written)) return IoError::FileChanged;
    return {};
}

// The locked file must still be as it was locked, and the name must still name it: one that was
// replaced, became a link or was written meanwhile is not written over.
Result<> Replacement::checkLockedVersion() const {
    struct stat locked = {};
    if (fs_.fstat(locked_.fd(), &locked) != 0) return lastError();
    if (!sameVersion(locked, locked_.status())) return IoError::FileChanged;
    // Where a look at the name may be stale, the lock file alone keeps the name the locked file's.
    if (!locked_.namesAreCurrent()) return {};
    struct stat named = {};
    if (fs_.fstatat(folderFd_, target_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (!sameVersion(named, locked_.status())) return IoError::FileChanged;
    return {};
}

Result<> Replacement::putInPlace() {
    if (Result<> result = checkLockedVersion(); result.failed()) return result;
    // What a swap brings out is looked at by its name, which tells nothing where names may be stale.
    if (locked_.namesAreCurrent()) {
        const Result<bool> swapped = exchange();
        if (swapped.failed()) return swapped.error();
        if (*swapped) return {};
    }
    // A file system that cannot swap two names, or whose names tell nothing: the look just before
    // the rename is the last one. A FUSE client renames a file that is still open out of the way
    // first, and the name is missing in between, so a shared folder's old file is closed before.
    if (!locked_.namesAreCurrent()) (void)locked_.close();
    if (retry([&] { return fs_.renameat(folderFd_, temporary_.c_str(), folderFd_, target_.c_str(), 0); }) !=
        0) {
        return lastError();
    }
    temporary_.clear();
    replaced_ = true;
    return {};
}

// Swaps the new file in and the old one out, then looks at what came out: an editor may have saved
// in the moment since the last look. Gives false where the file system cannot swap names.
Result<bool> Replacement::exchange() {
    const auto swap = [&] {
        return retry([&] {
            return fs_.renameat(folderFd_, temporary_.c_str(), folderFd_, target_.c_str(), RENAME_EXCHANGE);
        });
    };
    if (swap() != 0) {
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return false;
        return lastError();
    }
    struct stat out = {};
    Result<> result;
    if (fs_.fstatat(folderFd_, temporary_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0) result = lastError();
    if (!result.failed() && !sameContent(out, locked_.status())) result = IoError::FileChanged;
    // The old file would stay beside the new one under a name that no user looks for.
    if (!result.failed() && fs_.unlinkat(folderFd_, temporary_.c_str(), 0) != 0) result = lastError();
    if (!result.failed()) {
        temporary_.clear();
        replaced_ = true;
        return true;
    }
    // Whatever came out goes back under its name, and the new file comes out to be removed. Should
    // that fail, the new content stays in place and the other file under the temporary name, which is
    // then not the program's to remove.
    if (swap() != 0) {
        temporary_.clear();
        replaced_ = true;
    }
    return result.error();
}

// The rename is durable only once the folder is on disk. The new content is in place either way,
// but the user is told when that could not be made sure.
Result<> Replacement::flushFolder() {
    const int folder =
        retry([&] { return fs_.openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (folder < 0) {
        // EACCES, EPERM: a folder that may be written but not listed cannot be opened to be flushed.
        // Its file system writes the rename out in its own time, and the replacement stands.
        return errno == EACCES || errno == EPERM ? Result<>{} : lastError();
    }
    Result<> result;
    // EINVAL: a file system that has nothing to flush for a folder.
    if (retry([&] { return fs_.fsync(folder); }) != 0 && errno != EINVAL) result = lastError();
    fs_.close(folder);
    return result;
}

void Replacement::abandon() {
    lines_.abandon();
    if (fd_ >= 0) fs_.close(std::exchange(fd_, -1));
    if (!temporary_.empty()) {
        fs_.unlinkat(folderFd_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    if (folderFd_ >= 0) fs_.close(std::exchange(folderFd_, -1));
}

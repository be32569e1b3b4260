#include "files/SafetyCopies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "files/FileRange.h"
#include "files/PrivateFolder.h"
#include "files/SafetyCopy.h"
#include "files/SystemCall.h"
#include "files/TemporaryName.h"

namespace {

// A copy whose file does not hold what the copy's rewrite would leave belongs to a file that is gone,
// whose device and inode another file took since: it goes aside under this mark and a random name,
// where no look for a copy finds it, for the user to find.
constexpr std::string_view kUnmatchedMark = ".unmatched-";

enum class Settled { Kept, Removed, RolledBack, Unmatched };

// Settles the copy open at `copy` of the locked file.
Result<Settled> settleCopy(FileSystem& fs, int copy, const OpenedFile& locked) {
    struct stat status = {};
    if (fs.fstat(copy, &status) != 0) return lastError();
    // Only a plain file of this user's is a copy of the program's.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return Settled::Kept;
    const Result<std::optional<CopyRecord>> record = readCopyRecord(fs, copy);
    if (record.failed()) return record.error();
    if (!*record) return Settled::Removed;
    const CopyRecord& found = **record;
    if (found.device != locked.identity().device || found.inode != locked.identity().inode)
        return Settled::Kept;
    const Result<ContentMark> now = markOf(fs, locked.fd());
    if (now.failed()) return now.error();
    if (*now == found.before || *now == found.after) return Settled::Removed;
    const Result<bool> cutShort = isCutShortBy(fs, copy, found, locked.fd());
    if (cutShort.failed()) return cutShort.error();
    if (!*cutShort) return Settled::Unmatched;
    const Result<int> fd = locked.openForWritingOver();
    if (fd.failed()) return fd.error();
    const Result<> restored = writeOldContentOver(fs, copy, found, *fd);
    fs.close(*fd);
    if (restored.failed()) return restored.error();
    return Settled::RolledBack;
}

// Settles the locked file's copy in the private folder, if it has one there: gives whether the file
// got its old content back.
Result<bool> settle(FileSystem& fs, const PrivateFolder& folder, const OpenedFile& locked) {
    const std::string name = safetyCopyName(locked.identity().device, locked.identity().inode);
    const int copy = retry([&] {
        return fs.openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    });
    if (copy < 0) return false;
    const Result<Settled> settled = settleCopy(fs, copy, locked);
    fs.close(copy);
    if (settled.failed()) return settled.error();
    switch (*settled) {
        case Settled::Kept:
            break;
        case Settled::Unmatched:
            (void)makeUnderRandomName(name + std::string(kUnmatchedMark), [&](const std::string& aside) {
                return retry([&] {
                    return fs.renameat(folder.fd(), name.c_str(), folder.fd(), aside.c_str(),
                                       RENAME_NOREPLACE);
                });
            });
            break;
        case Settled::Removed:
        case Settled::RolledBack:
            fs.unlinkat(folder.fd(), name.c_str(), 0);
            break;
    }
    return *settled == Settled::RolledBack;
}

}  // namespace

bool hasSafetyCopies(const DictionaryFile& file) {
    FileSystem& fs = file.fileSystem;
    struct stat status = {};
    // Only a plain file can have been rewritten in place; anything else is not even looked into.
    if (fs.stat(file.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const std::string name =
        safetyCopyName(static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
    for (const std::string& place : privateFolderPlaces()) {
        struct stat copy = {};
        std::string path = place;
        path.append("/").append(name);
        // Only what settling would take for a copy: a plain file of this user's, not a link.
        if (fs.lstat(path.c_str(), &copy) == 0 && S_ISREG(copy.st_mode) && copy.st_uid == ::geteuid())
            return true;
    }
    return false;
}

Result<bool> settleSafetyCopies(FileSystem& fs, const OpenedFile& locked) {
    bool rolledBack = false;
    for (const std::string& place : privateFolderPlaces()) {
        const Result<PrivateFolder> folder = openPrivateFolder(fs, place, false);
        if (folder.failed()) continue;
        const Result<bool> settled = settle(fs, *folder, locked);
        if (settled.failed()) return settled.error();
        rolledBack = rolledBack || *settled;
    }
    return rolledBack;
}

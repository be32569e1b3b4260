#include "files/FolderKind.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string_view>

#include "files/SmallFile.h"

namespace {

// The kernel's SMB clients, which linux/magic.h does not name.
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

// FUSE clients whose files, made with O_EXCL on one machine, can be made again on another.
constexpr std::string_view kUnguardedClients[] = {"smbnetfs"};

bool isShared(long type) {
    switch (type) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case kCifsMagic:
        case kSmb2Magic:
        case CEPH_SUPER_MAGIC:
        case CODA_SUPER_MAGIC:
        case AFS_FS_MAGIC:
        case V9FS_MAGIC:
            return true;
        default:
            return false;
    }
}

// The mount table's type of the file system of device `device`: "fuse.NAME" for the FUSE client
// NAME, "fuseblk" for one of a local disk; empty where the table does not say.
std::string mountTypeOf(FileSystem& fs, dev_t device) {
    const std::string table = smallFileContent(fs, "/proc/self/mountinfo");
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = std::min(table.find('\n', start), table.size());
        const std::string_view line(table.data() + start, end - start);
        start = end + 1;
        // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS] - TYPE SOURCE OPTIONS"
        const std::size_t third = line.find(' ', line.find(' ') + 1);
        if (third == std::string_view::npos || line.substr(third + 1, numbers.size()) != numbers ||
            line.substr(third + 1 + numbers.size(), 1) != " ")
            continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        const std::string_view type = line.substr(dash + 3, line.find(' ', dash + 3) - (dash + 3));
        return std::string(type);
    }
    return {};
}

}  // namespace

FolderKind folderKindOf(FileSystem& fs, const std::string& path) {
    struct statfs system = {};
    if (fs.statfs(path.c_str(), &system) != 0) return FolderKind::Local;
    const auto type = static_cast<long>(system.f_type);
    if (type == OVERLAYFS_SUPER_MAGIC) return FolderKind::Overlay;
    if (isShared(type)) return FolderKind::Shared;
    if (type != FUSE_SUPER_MAGIC) return FolderKind::Local;
    struct stat status = {};
    if (fs.stat(path.c_str(), &status) == 0) {
        const std::string mountType = mountTypeOf(fs, status.st_dev);
        // A FUSE file system of a disk of this machine's, as ntfs-3g mounts one.
        if (mountType == "fuseblk") return FolderKind::Local;
        for (const std::string_view unguarded : kUnguardedClients) {
            if (mountType == "fuse." + std::string(unguarded)) return FolderKind::Unguarded;
        }
    }
    return FolderKind::Shared;
}

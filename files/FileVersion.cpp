/*
 * Compares looks at a file and splits paths, working only on the values given, without touching
 * the disk. The comparisons build on each other: sameVersion() adds the change time to
 * sameContent(), which adds size and modification time to sameFile().
 */
#include "files/FileVersion.h"

#include <cstdint>

namespace {

std::int64_t nanosecondsOf(const struct timespec& time) {
    // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2'000'000'005.
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool sameContent(const struct stat& one, const struct stat& other) {
    return sameFile(one, other) && one.st_size == other.st_size &&
           nanosecondsOf(one.st_mtim) == nanosecondsOf(other.st_mtim);
}

bool sameVersion(const struct stat& one, const struct stat& other) {
    return sameContent(one, other) && nanosecondsOf(one.st_ctim) == nanosecondsOf(other.st_ctim);
}

FileIdentity identityOf(const struct stat& status, bool throughLink) {
    return {
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::uint64_t>(status.st_size),
        .modifiedNanoseconds = nanosecondsOf(status.st_mtim),
        .changedNanoseconds = nanosecondsOf(status.st_ctim),
        .throughLink = throughLink,
    };
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Without this case "/words" would give an empty folder instead of the root. "a/b/words" gives
    // "a/b", and a bare "words" gives ".".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

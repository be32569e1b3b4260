#include "files/PrivateFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files/FileVersion.h"
#include "files/SystemCall.h"

namespace {

constexpr std::string_view kFolderName = "trovelin";

// An absolute path from the environment, or none: a relative one would depend on where the program
// was started.
const char* absoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? value : nullptr;
}

std::string homeFolder() {
    if (const char* home = absoluteFromEnvironment("HOME")) return home;
    const passwd* user = ::getpwuid(::geteuid());
    if (user && user->pw_dir && user->pw_dir[0] == '/') return user->pw_dir;
    return {};
}

IoError unusable(const std::string& place, std::string_view why) {
    return {IoError::NoPlaceForSafetyCopy, place + " " + std::string(why)};
}

IoError unusable(const std::string& place, const IoError& failure) {
    return unusable(place, "cannot be used (" + failure.text() + ")");
}

// A folder that another user may change could have the private folder renamed away and another put in
// its place; one with the sticky bit, as /tmp has, lets nobody move what is not theirs.
bool othersMayChange(const struct stat& folder) {
    const bool theirs = folder.st_uid != ::geteuid() && folder.st_uid != 0;
    const bool openToOthers = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
    return theirs || openToOthers;
}

bool isLink(FileSystem& fs, const std::string& path) {
    struct stat status = {};
    return fs.lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

Result<> makeFolder(FileSystem& fs, const std::string& path) {
    if (fs.mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    return {};
}

}  // namespace

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) fs_->close(fd_);
}

std::vector<std::string> privateFolderPlaces() {
    std::vector<std::string> places;
    if (const char* cache = absoluteFromEnvironment("XDG_CACHE_HOME")) {
        places.push_back(std::string(cache) + "/" + std::string(kFolderName));
    } else if (const std::string home = homeFolder(); !home.empty()) {
        places.push_back(home + "/.cache/" + std::string(kFolderName));
    }
    if (const char* runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR")) {
        places.push_back(std::string(runtime) + "/" + std::string(kFolderName));
    }
    return places;
}

Result<PrivateFolder> openPrivateFolder(FileSystem& fs, const std::string& place, bool make) {
    const std::string parent = folderOf(place);
    if (make) {
        if (Result<> made = makeFolder(fs, parent); made.failed()) return unusable(place, made.error());
    }
    struct stat parentStatus = {};
    if (fs.stat(parent.c_str(), &parentStatus) != 0) {
        if (errno == ENOENT && !make) return IoError::FileNotFound;
        return unusable(place, lastError());
    }
    // Before the private folder is made: nothing of the user's goes into a folder that others may change.
    if (othersMayChange(parentStatus)) return unusable(place, "lies in a folder that other users may change");
    if (make) {
        if (Result<> made = makeFolder(fs, place); made.failed()) return unusable(place, made.error());
    }
    // O_NOFOLLOW: a link is not the user's own folder, whatever it leads to.
    const int fd =
        retry([&] { return fs.open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0); });
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !make) return IoError::FileNotFound;
        // The kernel tells O_DIRECTORY's refusal before O_NOFOLLOW's: a link to a folder fails as not
        // being a folder.
        if (error == ELOOP || (error == ENOTDIR && isLink(fs, place)))
            return unusable(place, "is a symbolic link");
        if (error == ENOTDIR) return unusable(place, "is not a folder");
        return unusable(place, IoError::fromErrno(error));
    }
    PrivateFolder folder(fs, fd, place);
    struct stat status = {};
    if (fs.fstat(fd, &status) != 0) return unusable(place, lastError());
    if (status.st_uid != ::geteuid()) return unusable(place, "belongs to another user");
    if ((status.st_mode & 077) != 0) return unusable(place, "may be reached by other users");
    return folder;
}

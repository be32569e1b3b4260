#pragma once

#include <string>
#include <utility>
#include <vector>

#include "files/FileSystem.h"
#include "files/Result.h"

// A folder that only this user can reach, where a rewrite in place keeps the safety copy of a
// dictionary: a real folder (not a link), the user's own, mode 0700 (made so, or not used), inside a
// folder that no other user may change, so that nobody else can read the copy, remove it or put
// another in its place.
class PrivateFolder {
  public:
    PrivateFolder(FileSystem& fileSystem, int fd, std::string path)
        : fs_(&fileSystem), fd_(fd), path_(std::move(path)) {}
    PrivateFolder(PrivateFolder&& other) noexcept
        : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    FileSystem* fs_;
    int fd_;
    std::string path_;
};

// Where the private folder may be, in the order tried: the user's cache folder
// ($XDG_CACHE_HOME/trovelin, else ~/.cache/trovelin), then $XDG_RUNTIME_DIR/trovelin. Empty when the
// environment names neither.
[[nodiscard]] std::vector<std::string> privateFolderPlaces();

// Opens the private folder at `place`, one of privateFolderPlaces(), making it and its parent first
// when `make` says so. Fails with FileNotFound where it is not there and is not to be made, and with
// NoPlaceForSafetyCopy, naming the folder and why, where it cannot be used.
[[nodiscard]] Result<PrivateFolder> openPrivateFolder(FileSystem& fs, const std::string& place, bool make);

#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

// Points the user's cache folder (XDG_CACHE_HOME), where a rewrite in place keeps its copy of the old
// content, at a fresh folder for its lifetime. Anyone may add to it, as to /tmp, so that a child that
// dropped its rights keeps its copies there too, and nobody may move what is not theirs.
class CacheFolder {
  public:
    CacheFolder() {
        if (const char* previous = std::getenv("XDG_CACHE_HOME")) previous_ = previous;
        ::chmod(dir.path().c_str(), 01777);
        ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    }
    ~CacheFolder() {
        if (previous_) {
            ::setenv("XDG_CACHE_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    // The contents of every copy left in the program's own folder there.
    [[nodiscard]] std::vector<std::string> copies() const {
        std::vector<std::string> contents;
        const std::filesystem::path own = dir.path() / "trovelin";
        if (!std::filesystem::exists(own)) return contents;
        for (const auto& entry : std::filesystem::directory_iterator(own)) {
            contents.push_back(
                dir.read((std::filesystem::path("trovelin") / entry.path().filename()).string()));
        }
        return contents;
    }

    TempDir dir;

  private:
    std::optional<std::string> previous_;
};

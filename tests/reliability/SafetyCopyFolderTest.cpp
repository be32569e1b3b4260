// Where a Delete that writes its file over in place keeps the safety copy, for each way in which the
// user's cache folder cannot be used or cannot be trusted, each in a child of its own with an
// environment of its own. The copy goes to the session's runtime folder where that can take it; where
// nothing can, the Delete fails with a text that names the folder and what is wrong with it, and the
// file keeps every word. No file is ever made in a folder that another user could change.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LargeDictionary.h"
#include "NoPlaceForSafetyCopy.h"
#include "SystemConditions.h"
#include "commands/Commands.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryWindowState.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/Windows1251.h"

namespace fs = std::filesystem;

namespace {

const std::string kDictionary = "лес\r\nгород\r\nдом\r\nкот\r\n"_cp1251;

// Every file that the program makes, by the real path of the folder it is made in.
class MadeFiles : public FaultyFileSystem {
  public:
    int open(const char* path, int flags, mode_t mode) override {
        return noted(FaultyFileSystem::open(path, flags, mode), flags);
    }
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        return noted(FaultyFileSystem::openat(folder, path, flags, mode), flags);
    }

    std::vector<std::string> folders;

  private:
    int noted(int fd, int flags) {
        if (fd < 0 || ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE)) return fd;
        char path[PATH_MAX];
        const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        if (length > 0)
            folders.push_back(fs::path(std::string(path, static_cast<std::size_t>(length))).parent_path());
        return fd;
    }
};

// One run's world, in a folder that every user may pass through but only root may change.
struct CopyScene {
    TempDir dir;
    fs::path words = dir.path() / "words";
    fs::path cacheHome = dir.path() / "cache";
    fs::path runtime = dir.path() / "run";
    fs::path others = dir.path() / "others";
    // The variables that the child sets (a value) or removes (none) before it deletes.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The deleting user is the unprivileged one, not the tester.
    bool unprivileged = false;
    // The private folder that the Delete tries first, in its cache.
    std::string place = (cacheHome / "trovelin").string();
    // Folders that another user may change, which must never get a file.
    std::vector<fs::path> untrusted;
    std::vector<std::unique_ptr<TmpfsMount>> mounts;

    CopyScene() {
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        for (const fs::path& folder : {words, cacheHome, runtime, others}) {
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::owner_all);
        }
        environment.emplace_back("XDG_CACHE_HOME", cacheHome.string());
    }

    void set(const std::string& variable, std::optional<std::string> value) {
        std::erase_if(environment, [&](const auto& entry) { return entry.first == variable; });
        environment.emplace_back(variable, std::move(value));
    }

    // A tmpfs of `bytes` at `folder`; returns why it cannot be had.
    std::string mount(const fs::path& folder, std::size_t bytes) {
        mounts.push_back(std::make_unique<TmpfsMount>(folder, bytes));
        if (!mounts.back()->refusal().empty()) return mounts.back()->refusal();
        fs::permissions(folder, fs::perms::owner_all);
        return {};
    }

    // A folder of the unprivileged user's with `mode`, that must never get a file; false when it
    // cannot be given away here.
    bool othersFolder(const fs::path& folder, fs::perms mode) {
        if (geteuid() != 0) return false;
        fs::create_directory(folder);
        fs::permissions(folder, mode);
        handToUnprivileged(folder);
        untrusted.push_back(folder);
        return true;
    }
};

constexpr std::string_view kNeedsRoot = "needs root to make a folder of another user's";
constexpr fs::perms kOpenToOthers = fs::perms::all;
constexpr fs::perms kReadableByOthers = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;

// The deleting user's home folder is not named (or not absolutely), nor is a cache folder: the one in
// the home folder of the user's account is tried, and the unprivileged user's is not there.
std::string withHome(CopyScene& scene, std::optional<std::string> home) {
    if (geteuid() != 0) return "needs root to run as a user whose home folder is not the tester's";
    const passwd* account = getpwuid(kUnprivilegedUser);
    if (!account || !account->pw_dir || fs::exists(account->pw_dir))
        return "the unprivileged user has a home folder";
    scene.unprivileged = true;
    scene.set("XDG_CACHE_HOME", std::nullopt);
    scene.set("HOME", std::move(home));
    scene.place = std::string(account->pw_dir) + "/.cache/trovelin";
    return {};
}

std::string noHome(CopyScene& scene) { return withHome(scene, std::nullopt); }
std::string relativeHome(CopyScene& scene) { return withHome(scene, "home"); }

std::string plainFile(CopyScene& scene) {
    scene.dir.write("cache/trovelin", "");
    return {};
}

std::string othersFolder(CopyScene& scene) {
    return scene.othersFolder(scene.place, kReadableByOthers) ? "" : std::string(kNeedsRoot);
}

std::string linkToOthersFolder(CopyScene& scene) {
    if (!scene.othersFolder(scene.others / "theirs", kReadableByOthers)) return std::string(kNeedsRoot);
    fs::create_directory_symlink(scene.others / "theirs", scene.place);
    return {};
}

std::string othersOpenFolder(CopyScene& scene) {
    return scene.othersFolder(scene.place, kOpenToOthers) ? "" : std::string(kNeedsRoot);
}

std::string cacheHomeLinksToOthersOpenFolder(CopyScene& scene) {
    if (!scene.othersFolder(scene.others / "open", kOpenToOthers)) return std::string(kNeedsRoot);
    const fs::path link = scene.dir.path() / "cachelink";
    fs::create_directory_symlink(scene.others / "open", link);
    scene.set("XDG_CACHE_HOME", link.string());
    scene.place = (link / "trovelin").string();
    return {};
}

std::string readOnlyCache(CopyScene& scene) {
    if (std::string refusal = scene.mount(scene.cacheHome, std::size_t{64} * 1024); !refusal.empty())
        return refusal;
    return scene.mounts.back()->remountReadOnly();
}

// The cache on a full file system, the dictionary on one with room.
std::string fullCache(CopyScene& scene) {
    if (std::string refusal = scene.mount(scene.words, std::size_t{1024} * 1024); !refusal.empty())
        return refusal;
    if (std::string refusal = scene.mount(scene.cacheHome, std::size_t{64} * 1024); !refusal.empty())
        return refusal;
    fs::create_directory(scene.place);
    fs::permissions(scene.place, fs::perms::owner_all);
    scene.mounts.back()->fill();
    return {};
}

struct CacheCase {
    const char* name;
    // Makes the cache as the row has it; returns why it cannot be made here.
    std::string (*arrange)(CopyScene& scene);
    // What the failure says of the private folder in the cache, after its path.
    std::string_view why;
    // Whether that folder may take copies, though not this one.
    bool trusted = false;
};

const CacheCase kCaches[] = {
    {"noHome", noHome, "cannot be used (File not found)"},
    {"relativeHome", relativeHome, "cannot be used (File not found)"},
    {"plainFile", plainFile, "is not a folder"},
    {"othersFolder", othersFolder, "belongs to another user"},
    {"linkToOthersFolder", linkToOthersFolder, "is a symbolic link"},
    {"othersOpenFolder", othersOpenFolder, "belongs to another user"},
    {"cacheHomeLinksToOthersOpenFolder", cacheHomeLinksToOthersOpenFolder,
     "lies in a folder that other users may change"},
    {"readOnly", readOnlyCache, "cannot be used (File access denied)"},
    {"fullBesideRoomForTheDictionary", fullCache, "cannot take it (Disk full)", true},
};

// A cache, with or without a runtime folder of the user's own to fall back on.
struct CopyFolderRow {
    std::string name;
    const CacheCase* cache;
    bool runtimeFolder;
};

void PrintTo(const CopyFolderRow& row, std::ostream* out) { *out << row.name; }

std::vector<CopyFolderRow> copyFolderRows() {
    std::vector<CopyFolderRow> rows;
    for (const CacheCase& cache : kCaches) {
        rows.push_back({std::string(cache.name) + "_runtimeFolderTakesTheCopy", &cache, true});
        rows.push_back({std::string(cache.name) + "_noRuntimeFolder", &cache, false});
    }
    return rows;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Deletes the first listed word of the dictionary in the current folder, through `fileSystem`: the
// failure text or "-", then each folder that a file was made in, one a line.
std::string deleteFirstWord(MadeFiles& fileSystem) {
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, fileSystem);
    window.list.select(0);
    std::string report = raisedBy([&] { deleteSelectedWord(window, fileSystem); }).value_or("-");
    for (const std::string& folder : fileSystem.folders) report += "\n" + folder;
    return report;
}

class SafetyCopyFolder : public testing::TestWithParam<CopyFolderRow> {};

TEST_P(SafetyCopyFolder, copyGoesOnlyWhereTrusted_orDeleteSaysWhyAndKeepsEveryWord) {
    const CopyFolderRow& row = GetParam();
    CopyScene scene;
    if (const std::string refusal = row.cache->arrange(scene); !refusal.empty()) GTEST_SKIP() << refusal;
    scene.set("XDG_RUNTIME_DIR", row.runtimeFolder ? std::optional(scene.runtime.string()) : std::nullopt);
    scene.dir.write("words/dict.txt", kDictionary);
    fs::create_hard_link(scene.words / "dict.txt", scene.words / "also.txt");
    if (scene.unprivileged) {
        handToUnprivileged(scene.words);
        handToUnprivileged(scene.runtime);
    }
    std::vector<std::vector<std::string>> untrustedBefore;
    for (const fs::path& folder : scene.untrusted) untrustedBefore.push_back(namesIn(folder));

    const auto report = textFromChild([&] {
        if (scene.unprivileged && !dropToUnprivileged())
            return std::string("cannot drop to the unprivileged user");
        for (const auto& [variable, value] : scene.environment) {
            if (value) {
                ::setenv(variable.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(variable.c_str());
            }
        }
        if (::chdir(scene.words.c_str()) != 0) return std::string("cannot enter the dictionary's folder");
        MadeFiles fileSystem;
        return deleteFirstWord(fileSystem);
    });

    ASSERT_TRUE(report) << "the child died";
    std::istringstream lines(*report);
    std::string failure;
    std::getline(lines, failure);
    std::vector<std::string> allowed;
    const fs::path runtimePlace = scene.runtime / "trovelin";
    if (row.runtimeFolder) allowed.push_back(runtimePlace);
    if (row.cache->trusted) allowed.push_back(scene.place);
    bool madeInRuntimeFolder = false;
    for (std::string folder; std::getline(lines, folder);) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), folder), allowed.end())
            << "a file was made in " << folder;
        madeInRuntimeFolder = madeInRuntimeFolder || folder == runtimePlace;
    }
    std::vector<std::string> kept = referenceListed(kDictionary);
    kept.erase(kept.begin());
    if (row.runtimeFolder) {
        EXPECT_EQ(failure, "-");
        EXPECT_TRUE(madeInRuntimeFolder) << "the copy was not made in the runtime folder";
        EXPECT_EQ(scene.dir.read("words/dict.txt"), linesOf(kept));
        EXPECT_EQ(fs::status(runtimePlace).permissions(), fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(runtimePlace)) << "the safety copy stayed";
    } else {
        EXPECT_EQ(failure, noPlaceForSafetyCopy(scene.place, row.cache->why));
        EXPECT_EQ(scene.dir.read("words/dict.txt"), kDictionary);
    }
    if (row.cache->trusted) {
        EXPECT_TRUE(fs::is_empty(scene.place)) << "the copy that did not fit stayed";
    }
    for (std::size_t i = 0; i < scene.untrusted.size(); ++i) {
        EXPECT_EQ(namesIn(scene.untrusted[i]), untrustedBefore[i])
            << "a folder that others may change changed";
    }
}

INSTANTIATE_TEST_SUITE_P(RewriteInPlace, SafetyCopyFolder, testing::ValuesIn(copyFolderRows()), RowName{});

}  // namespace

// Real owners, groups, permission bits and access lists, with root dropping to an unprivileged user
// in a child: what a Delete keeps of them, and who may read the dictionary meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "SharedDictionary.h"
#include "support/AccessList.h"
#include "support/CacheFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RowName.h"
#include "support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Checks every file that the program creates and every file it writes to: neither may let anyone
// but the dictionary's owner read it when the dictionary itself is private.
class PrivacyWatch : public FaultyFileSystem {
  public:
    int openat(int folder, const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
            createdOpen_ = createdOpen_ || (mode & 077);
        return FaultyFileSystem::openat(folder, path, flags, mode);
    }
    ssize_t write(int fd, const void* buffer, std::size_t size) override {
        struct stat status = {};
        if (::fstat(fd, &status) != 0 || (status.st_mode & 077)) writtenOpen_ = true;
        return FaultyFileSystem::write(fd, buffer, size);
    }

    bool createdOpen_ = false;
    bool writtenOpen_ = false;
};

struct Temporary {
    const char* name;
    // The errno that the unnamed temporary file fails with, for a file system without them; 0 for one
    // with them.
    int unnamedRefused;
};

void PrintTo(const Temporary& row, std::ostream* out) { *out << row.name; }

class PrivateDictionary : public SharedDictionary, public testing::WithParamInterface<Temporary> {
  protected:
    void deleteThrough(PrivacyWatch& watch) {
        if (GetParam().unnamedRefused) watch.failAt(Call::Openat, 1, GetParam().unnamedRefused);
        window.list.clear();
        openDictionary(window, FileSystem::system());
        deleteSelectedWord(window, watch);
    }
};

// The replacement of a 0600 dictionary is created without permissions for others and written only
// while it has none; meanwhile an unprivileged user who tries every name in the folder reads nothing.
TEST_P(PrivateDictionary, isNeverReadableByOthersWhileReplaced) {
    std::string words;
    for (int i = 0; i < 20000; ++i) words += "w" + std::to_string(i) + "\r\n";
    dir.write("dict.txt", words);
    ASSERT_EQ(chmod(dir.file("dict.txt").c_str(), 0600), 0);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path folder = dir.path();
    Children reader;
    reader.add([&folder] {
        if (!dropToUnprivileged()) return 2;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             std::chrono::steady_clock::now() < until;) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(folder, ignored)) {
                const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0) return 1;
            }
        }
        return 0;
    });
    reader.start();

    for (int i = 0; i < 20; ++i) {
        PrivacyWatch watch;
        if (GetParam().unnamedRefused) watch.failAt(Call::Openat, 1, GetParam().unnamedRefused);
        deleteThrough(watch);
        EXPECT_EQ(watch.struck(Call::Openat), GetParam().unnamedRefused ? 1 : 0);
        EXPECT_FALSE(watch.createdOpen_) << "created with permissions for others";
        EXPECT_FALSE(watch.writtenOpen_) << "written while others may read it";
    }

    EXPECT_TRUE(reader.succeeded()) << "another user opened a file in the folder";
    struct stat status = {};
    ASSERT_EQ(stat(dir.file("dict.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Replacing, PrivateDictionary,
                         testing::Values(Temporary{"unnamedTemporaryFile", 0},
                                         Temporary{"namedTemporaryFile", EOPNOTSUPP}),
                         RowName{});

// A group that the deleting user is in, and one that it is not in.
constexpr gid_t kTeam = 4242;

// A dictionary of root's and the group team that a rename could not keep as it was, and who deletes
// from it.
struct KeptCase {
    const char* name;
    mode_t mode;
    // The deleting user's groups, when it is the unprivileged user; root deletes when empty.
    std::optional<std::vector<gid_t>> unprivileged;
    fs::perms folder;
    // Whether the dictionary also has an access list that lets one more user read and write it.
    bool accessList = false;
    // Whether the dictionary also has a second name.
    bool secondName = false;
};

void PrintTo(const KeptCase& row, std::ostream* out) { *out << row.name; }

class KeptAsItWas : public SharedDictionary, public testing::WithParamInterface<KeptCase> {};

// Where a new file could not be what the dictionary was, Delete writes it over in place: a group
// member may not give a new file to root, a folder that only root may add to takes no new file, and a
// second name would go on naming the old content. The file keeps its owner, group, mode, access list
// and every name, and the copy made in the cache meanwhile is gone.
TEST_P(KeptAsItWas, deleteWritesTheFileOverInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up a file of another owner";
    const KeptCase& row = GetParam();
    dir.write("dict.txt", kAbvFile);
    ASSERT_EQ(chown(dir.file("dict.txt").c_str(), 0, kTeam), 0);
    ASSERT_EQ(chmod(dir.file("dict.txt").c_str(), row.mode), 0);
    if (row.accessList && !addReadingUser(dir.file("dict.txt"), row.mode)) {
        GTEST_SKIP() << "the file system keeps no access lists";
    }
    if (row.secondName) fs::create_hard_link(dir.file("dict.txt"), dir.file("also.txt"));
    fs::permissions(dir.path(), row.folder);
    struct stat before = {};
    ASSERT_EQ(stat(dir.file("dict.txt").c_str(), &before), 0);
    CacheFolder cache;

    const auto deleting = [&] {
        openDictionary(window, FileSystem::system());
        window.list.select(1);
        return failureOf([&] { deleteSelectedWord(window, FileSystem::system()); });
    };
    const auto seen = row.unprivileged ? runUnprivileged(deleting, *row.unprivileged) : deleting();

    ASSERT_TRUE(seen) << "the child could not drop its rights";
    EXPECT_EQ(*seen, "-");
    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
    struct stat after = {};
    ASSERT_EQ(stat(dir.file("dict.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, kTeam);
    EXPECT_EQ(after.st_mode & 07777, row.mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (row.accessList) {
        EXPECT_NE(accessListOf(dir.file("dict.txt")), "");
    }
    EXPECT_TRUE(cache.copies().empty()) << "the copy of the old content was left";
}

constexpr fs::perms kSharedFolder = fs::perms::all;
constexpr fs::perms kRootsFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;

INSTANTIATE_TEST_SUITE_P(
    Replacing, KeptAsItWas,
    testing::Values(KeptCase{"groupMembersDelete", 0664, std::vector<gid_t>{kTeam}, kSharedFolder},
                    KeptCase{"othersDelete", 0666, std::vector<gid_t>{}, kSharedFolder},
                    KeptCase{"othersDeleteWithAnAccessList", 0666, std::vector<gid_t>{}, kSharedFolder, true},
                    KeptCase{"folderTakesNoNewFile", 0666, std::vector<gid_t>{}, kRootsFolder},
                    KeptCase{"secondName", 0644, std::nullopt, kSharedFolder, false, true}),
    RowName{});

// In a folder that may be written but not listed (a drop box), the folder cannot be opened to be
// flushed: the replacement has still succeeded, and the list shows what it wrote.
TEST_F(SharedDictionary, folderThatCannotBeListed_deleteSucceedsAndShowsTheRest) {
    dir.write("dict.txt", kAbvFile);
    handToUnprivileged(dir.path());
    fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::owner_exec);

    const auto seen = runUnprivileged([&] {
        openDictionary(window, FileSystem::system());
        window.list.select(1);
        const std::string failure = failureOf([&] { deleteSelectedWord(window, FileSystem::system()); });
        return failure + (window.entries() == kAv ? " listed" : " not listed");
    });

    ASSERT_TRUE(seen) << "the child could not drop its rights";
    EXPECT_EQ(*seen, "- listed");
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
}

}  // namespace

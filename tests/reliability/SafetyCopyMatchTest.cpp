// A safety copy is found by its file's device and inode, which another file may take once the first
// is gone: the copy is used only on a file that holds what its own rewrite, cut short, would leave.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "support/CacheFolder.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/ReferenceReader.h"
#include "support/Windows1251.h"

namespace {

namespace fs = std::filesystem;

const std::string kOld = "в\r\nа\r\nб\r\n"_cp1251;

// A Delete in place that ends as the file is first written over: its safety copy, record and all,
// is on disk, and the file still holds the old content.
class EndsAtTheFirstOverwrite final : public FaultyFileSystem {
  public:
    ssize_t pwrite(int /*fd*/, const void* /*buffer*/, std::size_t /*size*/, off_t /*offset*/) override {
        ::_exit(0);
    }
};

class SafetyCopyMatch : public testing::Test, protected DictionaryFolder {
  protected:
    void SetUp() override {
        dir.write("dict.txt", kOld);
        // A second name has the file written over in place.
        fs::create_hard_link(dir.file("dict.txt"), dir.file("also.txt"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            openDictionary(window, FileSystem::system());
            window.list.select(0);
            EndsAtTheFirstOverwrite ending;
            deleteSelectedWord(window, ending);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(cache.copies().size(), 1U) << "the Delete left no safety copy";
        ASSERT_EQ(dir.read("dict.txt"), kOld);
    }

    CacheFolder cache;
};

// Another dictionary in the same inode (the first one gone, its inode given to a new file, as a disk
// does): the copy is not of it, so it keeps its words, nobody is told of a rollback, and the copy goes
// where no look for a copy of this inode finds it again.
TEST_F(SafetyCopyMatch, otherContentInTheCopysInode_isLeftAsItIs) {
    const std::string other = "кот\r\nпёс\r\nмир\r\nлес\r\n"_cp1251;
    dir.write("dict.txt", other);

    openDictionary(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(dir.read("dict.txt"), other);
    EXPECT_EQ(window.entries(), referenceListed(other));
    const std::vector<std::string> copies = cache.copies();
    ASSERT_EQ(copies.size(), 1U) << "the copy was removed";
    EXPECT_TRUE(copies.front().starts_with(kOld)) << "the copy lost the old words";
    for (const auto& entry : fs::directory_iterator(cache.dir.path() / "trovelin")) {
        EXPECT_NE(entry.path().filename().string().find(".unmatched-"), std::string::npos)
            << entry.path() << " is still named as the inode's copy";
    }
}

// The same inode cut part-way through the new content: the rewrite's own, rolled back.
TEST_F(SafetyCopyMatch, newContentPartWayOverTheOld_isRolledBack) {
    // The Delete takes а away, so the new content is б, в; its first three bytes written over the old.
    dir.write("dict.txt", "б\r\n"_cp1251 + kOld.substr(3));

    openDictionary(window, FileSystem::system());

    EXPECT_EQ(dir.read("dict.txt"), kOld);
    EXPECT_EQ(window.warnings.size(), 1U);
    EXPECT_EQ(cache.copies(), std::vector<std::string>{});
}

}  // namespace

namespace {

// A file under a copy's name that settling does not take (its folder is open to others) makes each
// command look again, under the write lock: a Delete that then shows the file takes that lock after
// its own, never waiting for itself.
TEST(SafetyCopyNotSettled, deleteThatShowsTheFile_waitsForNoLockOfItsOwn) {
    DictionaryFolder folder;
    const CacheFolder cache;
    folder.dir.write("dict.txt", kOld);
    openDictionary(folder.window, FileSystem::system());
    folder.dir.write("dict.txt", kOld + "г\r\n"_cp1251);
    const FileIdentity file = folder.dir.identity("dict.txt");
    fs::create_directory(cache.dir.path() / "trovelin");
    fs::permissions(cache.dir.path() / "trovelin", fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec | fs::perms::others_read |
                                                       fs::perms::others_exec);
    cache.dir.write("trovelin/" + std::to_string(file.device) + "-" + std::to_string(file.inode) + ".copy",
                    "not a copy of the program's");
    FaultyFileSystem clockOfItsOwn;
    clockOfItsOwn.stopClock();
    folder.window.list.select(0);

    deleteSelectedWord(folder.window, clockOfItsOwn);

    EXPECT_EQ(clockOfItsOwn.slept(), std::chrono::milliseconds(0));
    EXPECT_EQ(folder.window.warnings.size(), 1U);
    EXPECT_EQ(folder.dir.read("dict.txt"), kOld + "г\r\n"_cp1251);
    EXPECT_EQ(folder.window.entries(), referenceListed(kOld + "г\r\n"_cp1251));
}

}  // namespace

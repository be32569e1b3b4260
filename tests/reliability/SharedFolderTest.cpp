// Folders whose looks or locks cannot be trusted as a local disk's: an overlay that copies a file up
// when it is opened for writing, and folders shared between machines, played through the file system
// seam on a real folder, with their coarse looks, their lock file and its holders.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/LockFileText.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"

namespace {

namespace fs = std::filesystem;

const std::string kWords = "кот\r\nпёс\r\nмир\r\n"_cp1251;

// A real overlay: the dictionary in the lower layer only, so that the first open for writing copies
// it up, which gives it a new change time.
TEST(OverlayFolder, firstDeleteAfterOpen_isNotRefusedForTheCopyUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an overlay needs root";
    TempDir layers;
    for (const char* folder : {"lower", "upper", "work", "merged"})
        fs::create_directory(layers.path() / folder);
    layers.write("lower/dict.txt", kWords);
    const std::string options = "lowerdir=" + layers.file("lower") + ",upperdir=" + layers.file("upper") +
                                ",workdir=" + layers.file("work");
    if (::mount("overlay", layers.file("merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "the kernel mounts no overlay here: " << std::strerror(errno);
    {
        CurrentFolder here(layers.path() / "merged");
        MemoryWindowState window;
        window.name = "dict";
        openDictionary(window, FileSystem::system());
        window.typed = "мир"_cp1251;
        findWord(window);

        deleteSelectedWord(window, FileSystem::system());

        EXPECT_EQ(window.warnings, std::vector<std::string>{});
        EXPECT_EQ(layers.read("merged/dict.txt"), "кот\r\nпёс\r\n"_cp1251);
        EXPECT_EQ(window.entries(), referenceListed("кот\r\nпёс\r\n"_cp1251));
    }
    // Detached: a descriptor that the Delete closes on a thread of its own may still hold the mount.
    ::umount2(layers.file("merged").c_str(), MNT_DETACH);
}

// A folder shared between machines, as a network client shows it: the kind that statfs reports, and
// looks at the dictionary whose times stand still as coarse clocks let them, so that only its content
// can tell one version from another. The clock is the test's.
class SharedFolder : public FaultyFileSystem {
  public:
    explicit SharedFolder(long type = NFS_SUPER_MAGIC) : type_(type) { stopClock(); }

    int statfs(const char* path, struct statfs* status) override {
        const int result = FaultyFileSystem::statfs(path, status);
        if (result == 0) status->f_type = type_;
        return result;
    }
    int open(const char* path, int flags, mode_t mode) override {
        const int fd = FaultyFileSystem::open(path, flags, mode);
        if (fd >= 0 && isDictionary(path)) dictionaryFds_.push_back(fd);
        return fd;
    }
    int close(int fd) override {
        std::erase(dictionaryFds_, fd);
        return FaultyFileSystem::close(fd);
    }
    int fstat(int fd, struct stat* status) override {
        const int result = FaultyFileSystem::fstat(fd, status);
        return std::find(dictionaryFds_.begin(), dictionaryFds_.end(), fd) != dictionaryFds_.end()
                   ? frozen(result, status)
                   : result;
    }
    int stat(const char* path, struct stat* status) override {
        const int result = FaultyFileSystem::stat(path, status);
        return isDictionary(path) ? frozen(result, status) : result;
    }
    int lstat(const char* path, struct stat* status) override {
        const int result = FaultyFileSystem::lstat(path, status);
        return isDictionary(path) ? frozen(result, status) : result;
    }
    void sleepFor(std::chrono::milliseconds duration) override {
        FaultyFileSystem::sleepFor(duration);
        if (whileAsleep) whileAsleep();
    }

    // Runs at every sleep of a wait, as another machine acts meanwhile.
    std::function<void()> whileAsleep;

  private:
    static bool isDictionary(std::string_view path) {
        return path == "dict.txt" || path.ends_with("/dict.txt");
    }

    int frozen(int result, struct stat* status) const {
        if (result == 0 && S_ISREG(status->st_mode)) status->st_mtim = status->st_ctim = {1'000'000, 0};
        return result;
    }

    long type_;
    std::vector<int> dictionaryFds_;
};

class SharedFolderDictionary : public testing::Test, protected DictionaryFolder {
  protected:
    void SetUp() override {
        dir.write("dict.txt", kWords);
        openDictionary(window, shared);
    }

    void select(const std::string& word) {
        window.typed = word;
        findWord(window);
    }

    [[nodiscard]] std::string lockFile() const { return dir.file(".dict.txt.trovelin-lock"); }

    SharedFolder shared;
};

// Another machine rewrote the file in the same length, which no look at it shows: the content does.
TEST_F(SharedFolderDictionary, deleteAfterAnotherMachineChangedTheFile_refusesOnceAndShowsIt) {
    dir.write("dict.txt", "кит\r\nпёс\r\nмир\r\n"_cp1251);
    select("пёс"_cp1251);

    deleteSelectedWord(window, shared);

    EXPECT_EQ(window.warnings, std::vector<std::string>{std::string(warning::kListReloaded)});
    EXPECT_EQ(dir.read("dict.txt"), "кит\r\nпёс\r\nмир\r\n"_cp1251);
    window.warnings.clear();
    select("пёс"_cp1251);
    deleteSelectedWord(window, shared);
    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(dir.read("dict.txt"), "кит\r\nмир\r\n"_cp1251);
}

// The lock file is there while the command writes, and gone once it has.
TEST_F(SharedFolderDictionary, writingCommands_holdTheLockFileWhileTheyWrite) {
    bool heldWhileWriting = false;
    struct Watch final : SharedFolder {
        std::string lock;
        bool* held = nullptr;
        ssize_t write(int fd, const void* buffer, std::size_t size) override {
            *held = *held || fs::exists(lock);
            return SharedFolder::write(fd, buffer, size);
        }
    } watching;
    watching.lock = lockFile();
    watching.held = &heldWhileWriting;
    window.typed = "лес"_cp1251;
    addWord(window, watching);
    select("кот"_cp1251);
    deleteSelectedWord(window, watching);

    EXPECT_TRUE(heldWhileWriting);
    EXPECT_FALSE(fs::exists(lockFile()));
    EXPECT_EQ(dir.read("dict.txt"), "лес\r\nмир\r\nпёс\r\n"_cp1251);
    EXPECT_EQ(window.warnings, std::vector<std::string>{});
}

struct HolderRow {
    const char* name;
    // The lock file's text, and whether another machine keeps touching it while it is waited for.
    std::string (*text)();
    bool touched;
    // What the Add then raises, and what it warns.
    std::optional<std::string> raised;
    bool takenOver;
};

void PrintTo(const HolderRow& row, std::ostream* out) { *out << row.name; }

class LockFileHolder : public SharedFolderDictionary, public testing::WithParamInterface<HolderRow> {};

TEST_P(LockFileHolder, isWaitedForOrTakenOver) {
    const HolderRow& row = GetParam();
    dir.write(".dict.txt.trovelin-lock", row.text());
    std::int64_t touches = 0;
    if (row.touched) {
        shared.whileAsleep = [&] {
            if (++touches % 50 != 0) return;
            const timespec times[2] = {{0, UTIME_NOW}, {touches, 0}};
            ::utimensat(AT_FDCWD, lockFile().c_str(), times, 0);
        };
    }
    window.typed = "лес"_cp1251;

    EXPECT_EQ(raisedBy([&] { addWord(window, shared); }), row.raised);

    EXPECT_EQ(dir.read("dict.txt"), row.raised ? kWords : kWords + "лес\r\n"_cp1251);
    EXPECT_EQ(window.warnings.size(), row.takenOver ? 1U : 0U);
    if (row.takenOver) {
        EXPECT_TRUE(window.warnings.front().starts_with("Блокировка словаря, оставленная"));
    }
    EXPECT_EQ(fs::exists(lockFile()), !row.takenOver && row.raised.has_value());
    if (row.raised) {
        ASSERT_TRUE(window.progressed.heldBy) << "the wait did not say who holds the file";
        EXPECT_TRUE(row.text().find("host " + window.progressed.heldBy->host + "\n") != std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shared, LockFileHolder,
    testing::Values(
        // A process of this machine that is gone: taken over at once.
        HolderRow{"goneProcessOfThisMachine",
                  [] { return lockFileText(thisHost(), thisBoot(), goneProcess()); }, false, std::nullopt,
                  true},
        // Another machine that touches nothing: taken over once a minute has shown that.
        HolderRow{"untouchedOnAnotherMachine", [] { return lockFileText("elsewhere", "boot", 4242); }, false,
                  std::nullopt, true},
        // Another machine that keeps touching it: waited for, then the file is in use.
        HolderRow{"touchedOnAnotherMachine", [] { return lockFileText("elsewhere", "boot", 4242); }, true,
                  "File is in use by another program", false},
        // This machine's process that lives: this very test.
        HolderRow{"livingProcessOfThisMachine",
                  [] { return lockFileText(thisHost(), thisBoot(), static_cast<long>(::getpid())); }, false,
                  "File is in use by another program", false}),
    RowName{});

// Where the client makes a second file of the same name beside the first, nothing keeps two writers
// apart: Add and Delete refuse, and Open still reads.
TEST_F(SharedFolderDictionary, folderThatCannotKeepWritersApart_refusesToWriteButOpens) {
    struct Unguarded final : SharedFolder {
        int open(const char* path, int flags, mode_t mode) override {
            if (std::string_view(path).ends_with(".trovelin-lock")) flags &= ~O_EXCL;
            return SharedFolder::open(path, flags, mode);
        }
    } unguarded;
    window.typed = "лес"_cp1251;
    const std::string refusal = IoError(IoError::UnguardedFolder).text();

    EXPECT_EQ(raisedBy([&] { addWord(window, unguarded); }), refusal);
    select("кот"_cp1251);
    EXPECT_EQ(raisedBy([&] { deleteSelectedWord(window, unguarded); }), refusal);
    EXPECT_EQ(window.entries(), referenceListed(kWords)) << "the refused word left the list";

    EXPECT_EQ(dir.read("dict.txt"), kWords);
    EXPECT_FALSE(fs::exists(lockFile()));
    window.list.clear();
    openDictionary(window, unguarded);
    EXPECT_EQ(window.entries(), referenceListed(kWords));
}

}  // namespace

namespace {

// A lock file left by a process of this machine that is gone, in a folder where it cannot be moved
// away: it is waited for as one in use, and the wait ends, rather than going round without a pause.
TEST_F(SharedFolderDictionary, leftLockFileThatCannotBeRemoved_isWaitedForUntilTheWaitEnds) {
    struct Unmovable final : SharedFolder {
        int renameat(int fromFolder, const char* from, int toFolder, const char* to,
                     unsigned flags) override {
            if (std::string_view(from).ends_with(".trovelin-lock")) {
                errno = EPERM;
                return -1;
            }
            return SharedFolder::renameat(fromFolder, from, toFolder, to, flags);
        }
    } unmovable;
    dir.write(".dict.txt.trovelin-lock", lockFileText(thisHost(), thisBoot(), goneProcess()));
    window.typed = "лес"_cp1251;

    EXPECT_EQ(raisedBy([&] { addWord(window, unmovable); }), "File is in use by another program");

    EXPECT_GE(unmovable.slept(), std::chrono::seconds(30));
    EXPECT_GT(window.progressed.waits, 0U);
    EXPECT_EQ(dir.read("dict.txt"), kWords);
}

}  // namespace

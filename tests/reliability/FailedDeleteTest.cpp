// A Delete that fails leaves its word in the file, and the list that lost the word is no longer the
// file's copy: once the cause is gone, the next Delete, of another word, writes nothing, shows the
// file whole and says why. Real causes, each taken away again: a name without a file, another
// process holding the write lock, a full tmpfs, a read-only mount, and a safety-copy folder that
// cannot be used for a file with a second name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "NoPlaceForSafetyCopy.h"
#include "SystemConditions.h"
#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/BackgroundProcess.h"
#include "support/CacheFolder.h"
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

const std::string kDictionary = "лес\r\nгород\r\nдом\r\nдруг\r\nкот\r\nмир\r\nсад\r\nрека\r\n"_cp1251;
// The word whose Delete fails, and the one whose Delete comes once the cause is gone.
const std::string kFailing = "город"_cp1251;
const std::string kNext = "друг"_cp1251;

// One run's world: the dictionary, the user's cache folder, and what the cause needs.
struct Scene {
    TempDir dir;
    CacheFolder cache;
    MemoryWindowState window;
    // Where the dictionary lies, relative to dir, which is the current folder.
    std::string stored = "dict.txt";
    std::unique_ptr<TmpfsMount> mount;
    std::unique_ptr<BackgroundProcess> lockHolder;

    Scene() { window.name = "dict"; }

    [[nodiscard]] std::string onTmpfs() {
        mount = std::make_unique<TmpfsMount>(dir.path() / "fs", std::size_t{64} * 1024);
        if (!mount->refusal().empty()) return mount->refusal();
        window.name = "fs/dict";
        stored = "fs/dict.txt";
        return writeDictionary();
    }

    std::string writeDictionary() {
        dir.write(stored, kDictionary);
        return {};
    }

    // The private folder where the safety copy of a rewrite in place goes.
    [[nodiscard]] fs::path copyFolder() const { return cache.dir.path() / "trovelin"; }
};

// The members stand in the order that the table's rows read.
struct FailedDelete {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;
    // Puts the dictionary where the cause can strike it, before the user opens it; returns why it
    // cannot be done here.
    std::string (*arrange)(Scene& scene);
    // Brings the cause about once the user has opened the dictionary; returns why it cannot.
    std::string (*strike)(Scene& scene);
    void (*heal)(Scene& scene);
    // The failure shown; where the safety copy's folder is the cause, what is said of that folder.
    std::string_view failure;
    bool ofCopyFolder = false;
};

void PrintTo(const FailedDelete& row, std::ostream* out) { *out << row.name; }

std::string plainFile(Scene& scene) { return scene.writeDictionary(); }

std::string tmpfs(Scene& scene) { return scene.onTmpfs(); }

// A second name: the file must be written over in place, after a safety copy.
std::string secondName(Scene& scene) {
    scene.writeDictionary();
    fs::create_hard_link(scene.dir.path() / "dict.txt", scene.dir.path() / "also.txt");
    return {};
}

std::string misspellName(Scene& scene) {
    scene.window.name = "dcit";
    return {};
}

void spellNameRight(Scene& scene) { scene.window.name = "dict"; }

// Another process of the program, in the middle of its own Add or Delete, as the lock it holds.
std::string holdWriteLock(Scene& scene) {
    const std::string path = scene.dir.file(scene.stored);
    scene.lockHolder = std::make_unique<BackgroundProcess>([&](const std::function<void()>& ready) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) return;
        ready();
        for (;;) pause();
    });
    return scene.lockHolder->isReady() ? "" : "the other process could not take the lock";
}

void releaseWriteLock(Scene& scene) { scene.lockHolder.reset(); }

std::string fillTmpfs(Scene& scene) {
    scene.mount->fill();
    return {};
}

void makeRoomOnTmpfs(Scene& scene) { scene.mount->makeRoom(); }

std::string remountReadOnly(Scene& scene) { return scene.mount->remountReadOnly(); }

void remountWritable(Scene& scene) { ASSERT_EQ(scene.mount->remountWritable(), ""); }

std::string plainFileAsCopyFolder(Scene& scene) {
    scene.cache.dir.write("trovelin", "");
    return {};
}

std::string othersFolderAsCopyFolder(Scene& scene) {
    if (geteuid() != 0) return "needs root to make a folder of another user's";
    fs::create_directory(scene.copyFolder());
    fs::permissions(scene.copyFolder(), fs::perms::owner_all);
    handToUnprivileged(scene.copyFolder());
    return {};
}

void removeCopyFolder(Scene& scene) { fs::remove_all(scene.copyFolder()); }

const FailedDelete kFailedDeletes[] = {
    {"nameWithoutFile", plainFile, misspellName, spellNameRight, "File not found"},
    {"writeLockHeldElsewhere", plainFile, holdWriteLock, releaseWriteLock,
     "File is in use by another program"},
    {"fullTmpfs", tmpfs, fillTmpfs, makeRoomOnTmpfs, "Disk full"},
    {"readOnlyMount", tmpfs, remountReadOnly, remountWritable, "File access denied"},
    {"copyFolderIsAPlainFile", secondName, plainFileAsCopyFolder, removeCopyFolder, "is not a folder", true},
    {"copyFolderOfAnotherUser", secondName, othersFolderAsCopyFolder, removeCopyFolder,
     "belongs to another user", true},
};

void select(MemoryWindowState& window, const std::string& word) {
    window.typed = word;
    findWord(window);
    ASSERT_TRUE(window.list.selected()) << "the word is not listed";
}

class FailedDeleteThenCauseGone : public testing::TestWithParam<FailedDelete> {};

TEST_P(FailedDeleteThenCauseGone, keepsTheWord_andTheNextDeleteShowsTheFile) {
    const FailedDelete& row = GetParam();
    Scene scene;
    const CurrentFolder here(scene.dir.path());
    if (const std::string refusal = row.arrange(scene); !refusal.empty()) GTEST_SKIP() << refusal;
    MemoryWindowState& window = scene.window;
    openDictionary(window, FileSystem::system());
    ASSERT_EQ(window.entries(), referenceListed(kDictionary));
    ASSERT_NO_FATAL_FAILURE(select(window, kFailing));
    if (const std::string refusal = row.strike(scene); !refusal.empty()) GTEST_SKIP() << refusal;
    // Only the lock waits for time to pass: its wait is measured without being waited.
    FaultyFileSystem stoppedClock;
    stoppedClock.stopClock();

    const std::string failure = row.ofCopyFolder
                                    ? noPlaceForSafetyCopy(scene.copyFolder().string(), row.failure)
                                    : std::string(row.failure);
    EXPECT_EQ(raisedBy([&] { deleteSelectedWord(window, stoppedClock); }), failure);
    EXPECT_EQ(scene.dir.read(scene.stored), kDictionary);

    row.heal(scene);
    ASSERT_NO_FATAL_FAILURE(select(window, kNext));
    window.warnings.clear();
    EXPECT_EQ(raisedBy([&] { deleteSelectedWord(window, FileSystem::system()); }), std::nullopt);

    EXPECT_EQ(window.warnings, std::vector<std::string>{std::string(warning::kListReloaded)});
    EXPECT_EQ(scene.dir.read(scene.stored), kDictionary) << "a word was written away";
    EXPECT_EQ(window.entries(), referenceListed(kDictionary)) << "the file is not shown whole";
    EXPECT_EQ(window.list.selected(), std::nullopt);
    EXPECT_EQ(scene.cache.copies(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Delete, FailedDeleteThenCauseGone, testing::ValuesIn(kFailedDeletes), RowName{});

}  // namespace

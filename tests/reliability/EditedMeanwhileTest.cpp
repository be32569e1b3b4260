// Another program, which takes no lock, changing the dictionary while a command of ours reads or
// writes it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SharedDictionary.h"
#include "support/CacheFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"

namespace {

namespace fs = std::filesystem;

// An editor takes no lock: it writes the dictionary, from a process of its own, while a command of
// ours works on it, just before the given calls of the given kind that the command makes.
class EditorAt final : public FaultyFileSystem {
  public:
    EditorAt(Call when, std::vector<int> nths, std::function<void()> edit)
        : when_(when), nths_(std::move(nths)), edit_(std::move(edit)) {}

    ssize_t read(int fd, void* buffer, std::size_t size) override {
        editAt(Call::Read);
        return FaultyFileSystem::read(fd, buffer, size);
    }
    int fsync(int fd) override {
        editAt(Call::Fsync);
        return FaultyFileSystem::fsync(fd);
    }
    int setLock(int fd, const struct flock& lock) override {
        editAt(Call::Lock);
        return FaultyFileSystem::setLock(fd, lock);
    }
    int renameat(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override {
        editAt(Call::Renameat);
        return FaultyFileSystem::renameat(fromFolder, from, toFolder, to, flags);
    }
    int fstat(int fd, struct stat* status) override {
        editAt(Call::Fstat);
        return FaultyFileSystem::fstat(fd, status);
    }
    int mkdir(const char* path, mode_t mode) override {
        editAt(Call::Mkdir);
        return FaultyFileSystem::mkdir(path, mode);
    }

  private:
    void editAt(Call call) {
        if (call != when_ || std::find(nths_.begin(), nths_.end(), ++seen_) == nths_.end()) return;
        Children editor;
        editor.add([this] {
            edit_();
            return 0;
        });
        EXPECT_TRUE(editor.succeeded()) << "the editor failed";
    }

    Call when_;
    std::vector<int> nths_;
    std::function<void()> edit_;
    int seen_ = 0;
};

void appendInPlace(const std::string& bytes) {
    std::ofstream("dict.txt", std::ios::app | std::ios::binary) << bytes;
}

// Writes `bytes` over the file's first bytes and puts its times back: only the change time, which no
// program can set, tells of the change. The kernel moves that time on with a coarse clock, so the
// editor waits for it to tick first.
void overwriteKeepingTimes(const std::string& bytes) {
    struct stat before = {};
    if (::stat("dict.txt", &before) != 0) throw std::runtime_error("no dict.txt to edit");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::fstream("dict.txt", std::ios::in | std::ios::out | std::ios::binary) << bytes;
    const struct timespec times[] = {before.st_atim, before.st_mtim};
    if (::utimensat(AT_FDCWD, "dict.txt", times, 0) != 0) throw std::runtime_error("times not put back");
}

// As most editors save: a new file under another name, then renamed over the old one.
void saveByRename(const std::string& bytes) {
    std::ofstream(".dict.txt.saved", std::ios::binary) << bytes;
    fs::rename(".dict.txt.saved", "dict.txt");
}

struct EditCase {
    const char* name;
    void (*run)(WindowState& window, FileSystem& fileSystem);
    Call when;
    std::vector<int> nths;
    void (*edit)(const std::string& bytes);
    std::string edited;
    // What the command raises ("-" for nothing) and what the file holds afterwards.
    std::string failure;
    std::string fileAfter;
    // The file system cannot swap two names, so the look before the rename is the last one.
    bool withoutExchange = false;
    // The dictionary has a second name, also.txt, so that Delete writes it over in place.
    bool secondName = false;
    // The dictionary was opened twice, so that the list is no copy of the file and Add reads it.
    bool openedTwice = false;
};

void PrintTo(const EditCase& row, std::ostream* out) { *out << row.name; }

class EditedMeanwhile : public SharedDictionary, public testing::WithParamInterface<EditCase> {};

// An editor's change made while a command works on the file always stands. Add looked at the file
// without a lock, so a change before it locks is read under the lock and the word added after it; a change
// after it locks, like any change under Delete, stops the command with the changed-file text. A save just as
// the lock is taken is found by the look at the name once the lock is held: the command then works
// on the saved file. No file is left behind.
TEST_P(EditedMeanwhile, keepsTheEditorsChange) {
    const EditCase& row = GetParam();
    std::vector<std::string> names = {"dict.txt"};
    if (row.secondName) {
        // Linked before the dictionary is read: a new name changes the file's change time.
        dir.write("dict.txt", "");
        fs::create_hard_link(dir.file("dict.txt"), dir.file("also.txt"));
        names.insert(names.begin(), "also.txt");
    }
    readyForEitherCommand();
    if (row.openedTwice) openDictionary(window, FileSystem::system());
    const CacheFolder cache;
    EditorAt fileSystem(row.when, row.nths, [&] { row.edit(row.edited); });
    // The swap of the names is the first rename; refused, the file is renamed over.
    if (row.withoutExchange) fileSystem.failAt(Call::Renameat, 1, EINVAL);

    EXPECT_EQ(failureOf([&] { row.run(window, fileSystem); }), row.failure);

    EXPECT_EQ(dir.read("dict.txt"), row.fileAfter);
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(cache.copies(), std::vector<std::string>{}) << "a copy of the old content was left";
}

const std::string kChanged = "File was changed by another program";

INSTANTIATE_TEST_SUITE_P(
    Commands, EditedMeanwhile,
    testing::Values(
        EditCase{"deleteWhileEditorAppends",
                 deleteSelectedWord,
                 Call::Fsync,
                 {1},
                 appendInPlace,
                 "editor\r\n",
                 kChanged,
                 kAbvFile + "editor\r\n"},
        EditCase{"deleteWhileEditorSaves",
                 deleteSelectedWord,
                 Call::Fsync,
                 {1},
                 saveByRename,
                 "x\r\n",
                 kChanged,
                 "x\r\n"},
        // Between the lock and the look before the rename: the fifth fstat is that look's.
        EditCase{"deleteAsEditorRewritesKeepingTimesBeforeTheRename",
                 deleteSelectedWord,
                 Call::Fstat,
                 {5},
                 overwriteKeepingTimes,
                 "я"_cp1251,
                 kChanged,
                 "я\r\nб\r\nв\r\n"_cp1251},
        EditCase{"deleteWithoutSwapWhileEditorAppendsBeforeTheRename",
                 deleteSelectedWord,
                 Call::Fstat,
                 {5},
                 appendInPlace,
                 "editor\r\n",
                 kChanged,
                 kAbvFile + "editor\r\n",
                 true},
        // Written over in place: between the lock and the copy of the old content, whose folder is
        // made first.
        EditCase{"deleteInPlaceWhileEditorAppendsBeforeTheCopy",
                 deleteSelectedWord,
                 Call::Mkdir,
                 {1},
                 appendInPlace,
                 "editor\r\n",
                 kChanged,
                 kAbvFile + "editor\r\n",
                 false,
                 true},
        EditCase{"deleteInPlaceAsEditorRewritesKeepingTimesBeforeTheCopy",
                 deleteSelectedWord,
                 Call::Mkdir,
                 {1},
                 overwriteKeepingTimes,
                 "я"_cp1251,
                 kChanged,
                 "я\r\nб\r\nв\r\n"_cp1251,
                 false,
                 true},
        // The save comes between the last look and the swap of the names.
        EditCase{"deleteAsEditorSavesAtTheRename",
                 deleteSelectedWord,
                 Call::Renameat,
                 {1},
                 saveByRename,
                 "x\r\n",
                 kChanged,
                 "x\r\n"},
        // The saved file is not the one listed: Delete refuses it rather than write the list over it.
        EditCase{"deleteAsEditorSavesAtTheLock",
                 deleteSelectedWord,
                 Call::Lock,
                 {1},
                 saveByRename,
                 "x\r\n",
                 "-",
                 "x\r\n"},
        // After the look at the file on opening, for which the list answered, and before the lock:
        // the second fstat is the locked file's. Without its line end: appended to, the word would
        // join the editor's last line.
        EditCase{"addAsEditorAppendsBeforeTheLock",
                 addWord,
                 Call::Fstat,
                 {2},
                 appendInPlace,
                 "edit",
                 "-",
                 kAbvFile + "edit\r\nw\r\n"},
        EditCase{"addAsEditorSavesBeforeTheLock",
                 addWord,
                 Call::Fstat,
                 {2},
                 saveByRename,
                 "x\r\n",
                 "-",
                 "x\r\nw\r\n"},
        // The same while Add reads the file, for a list that is not its copy.
        EditCase{"addWhileEditorAppendsToTheScan",
                 addWord,
                 Call::Read,
                 {1},
                 appendInPlace,
                 "edit",
                 "-",
                 kAbvFile + "edit\r\nw\r\n",
                 false,
                 false,
                 true},
        EditCase{"addWhileEditorSavesOverTheScan",
                 addWord,
                 Call::Read,
                 {1},
                 saveByRename,
                 "x\r\n",
                 "-",
                 "x\r\nw\r\n",
                 false,
                 false,
                 true},
        // Read 3 is the second read's, under the lock.
        EditCase{"addWhileEditorAppendsToTheScanAndUnderTheLock",
                 addWord,
                 Call::Read,
                 {1, 3},
                 appendInPlace,
                 "edit",
                 kChanged,
                 kAbvFile + "editedit",
                 false,
                 false,
                 true},
        EditCase{
            "addAsEditorSavesAtTheLock", addWord, Call::Lock, {1}, saveByRename, "x\r\n", "-", "x\r\nw\r\n"},
        // Under the lock, before the look that the append starts with: the fourth fstat is that look's.
        EditCase{"addAsEditorRewritesKeepingTimesUnderTheLock",
                 addWord,
                 Call::Fstat,
                 {4},
                 overwriteKeepingTimes,
                 "я"_cp1251,
                 kChanged,
                 "я\r\nб\r\nв\r\n"_cp1251},
        // Before the lock, so that the file is read under it, and again before the look that the
        // append starts with.
        EditCase{"addWhileEditorAppendsUnderTheLock",
                 addWord,
                 Call::Fstat,
                 {2, 4},
                 appendInPlace,
                 "edit",
                 kChanged,
                 kAbvFile + "editedit"},
        // The word goes into the file that lost its name, which is cut back.
        EditCase{"addWhileEditorSavesDuringTheAppend",
                 addWord,
                 Call::Fsync,
                 {1},
                 saveByRename,
                 "x\r\n",
                 kChanged,
                 "x\r\n"}),
    RowName{});

struct ReadCase {
    const char* name;
    // The reads before which the editor appends г, two to each read of this small file.
    std::vector<int> edits;
    // What Open raises: none for a file it read whole.
    std::optional<std::string> raised;
};

void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

class ReadWhileEdited : public SharedDictionary, public testing::WithParamInterface<ReadCase> {};

// Open takes no lock: a file that changed while it was read is read again, and one that never stops
// changing fails as a read does, its words listed as a read that is not whole, so that a Delete
// refuses to write the list over it.
TEST_P(ReadWhileEdited, readsAgainUntilTheFileSettles) {
    dir.write("dict.txt", kAbvFile);
    EditorAt fileSystem(Call::Read, GetParam().edits, [] { appendInPlace("г\r\n"_cp1251); });

    EXPECT_EQ(raisedBy([&] { openDictionary(window, fileSystem); }), GetParam().raised);

    if (!GetParam().raised) {
        EXPECT_EQ(window.entries(), referenceListed(dir.read("dict.txt")));
        EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
    } else {
        EXPECT_FALSE(window.entries().empty());
        EXPECT_EQ(window.origin.file(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Open, ReadWhileEdited,
                         testing::Values(ReadCase{"editedOnce", {1}, std::nullopt},
                                         ReadCase{"editedSevenTimes", {1, 3, 5, 7, 9, 11, 13}, std::nullopt},
                                         ReadCase{
                                             "editedAtEveryRead", {1, 3, 5, 7, 9, 11, 13, 15}, kChanged}),
                         RowName{});

}  // namespace

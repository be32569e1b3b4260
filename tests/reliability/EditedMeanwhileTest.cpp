// Another program, which takes no lock, changing the dictionary while a command of ours reads or
// writes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "SharedDictionary.h"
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
};

void PrintTo(const EditCase& row, std::ostream* out) { *out << row.name; }

class EditedMeanwhile : public SharedDictionary, public testing::WithParamInterface<EditCase> {};

// An editor's change made while a command works on the file always stands. Add scanned without a
// lock, so a change before it locks is scanned again and the word added after it; a change after it
// locks, like any change under Delete, stops the command with the changed-file text. A save just as
// the lock is taken is found by the look at the name once the lock is held: the command then works
// on the saved file. No file is left behind.
TEST_P(EditedMeanwhile, keepsTheEditorsChange) {
    readyForEitherCommand();
    const EditCase& row = GetParam();
    EditorAt fileSystem(row.when, row.nths, [&] { row.edit(row.edited); });

    EXPECT_EQ(failureOf([&] { row.run(window, fileSystem); }), row.failure);

    EXPECT_EQ(dir.read("dict.txt"), row.fileAfter);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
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
        // Without its line end: appended to, the word would join the editor's last line.
        EditCase{"addWhileEditorAppendsToTheScan",
                 addWord,
                 Call::Read,
                 {1},
                 appendInPlace,
                 "edit",
                 "-",
                 kAbvFile + "edit\r\nw\r\n"},
        EditCase{"addWhileEditorSavesOverTheScan",
                 addWord,
                 Call::Read,
                 {1},
                 saveByRename,
                 "x\r\n",
                 "-",
                 "x\r\nw\r\n"},
        EditCase{
            "addAsEditorSavesAtTheLock", addWord, Call::Lock, {1}, saveByRename, "x\r\n", "-", "x\r\nw\r\n"},
        // Read 3 is the second scan's, under the lock.
        EditCase{"addWhileEditorAppendsUnderTheLock",
                 addWord,
                 Call::Read,
                 {1, 3},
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
                                         ReadCase{"editedTwice", {1, 3}, std::nullopt},
                                         ReadCase{"editedAtEveryRead", {1, 3, 5}, kChanged}),
                         RowName{});

}  // namespace

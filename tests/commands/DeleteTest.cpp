/*
 * Runs deleteSelectedWord against real files in a temporary folder and checks the bytes on disk,
 * the list, the selection, the warnings and the recorded origin. Tests share the folder and window
 * from DictionaryFolder: they write a file, open it into the window, select an entry and delete.
 * Three outcomes are covered: the list replaces the file, Delete is refused and the list is
 * reloaded with a warning, or an error is raised. FaultyFileSystem fails a chosen call by its kind
 * and count. Opening must come before selecting, since opening fills the list that the index
 * refers to.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/AccessList.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryWindowState.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/Windows1251.h"

namespace {

// In Windows-1251 each of these letters is one byte, so a line is 3 bytes with its CR LF and the
// whole file is 9. The row that limits reads to 3 bytes depends on this to get exactly one line
// per read.
const std::string kAbvFile = "а\r\nб\r\nв\r\n"_cp1251;
const std::string kAvFile = "а\r\nв\r\n"_cp1251;
// The entries left once index 1 is removed; they must stay in step with kAvFile, which is the same
// two words as file bytes.
const std::vector<std::string> kAv = {"а"_cp1251, "в"_cp1251};

class DeleteTest : public testing::Test, protected DictionaryFolder {
  protected:
    // Opens dict with а, б, в and selects б.
    void openAbvSelectingB() {
        dir.write("dict.txt", kAbvFile);
        openDictionary(window, FileSystem::system());
        // Indexes start at 0 and the list is sorted, so 1 is б.
        window.list.select(1);
    }
};

TEST_F(DeleteTest, selectedWord_leavesFileAndList) {
    openAbvSelectingB();

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
    EXPECT_EQ(window.entries(), kAv);
    EXPECT_EQ(window.list.selected(), std::nullopt);
    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    // Delete puts a new file in the old one's place, so a single name here also shows that no
    // temporary file stays behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
    // The origin has to move on to the new file's identity; if it still held the old one, the next
    // Delete would be refused as if something else had changed the file.
    EXPECT_TRUE(window.origin.isCopyOf(dir.identity("dict.txt")));
}

// Without a selection no entry is removed, yet the list is still written back. The input mixes a
// bare LF, a CR LF and a last line with no ending; the output is in sorted order with CR LF after
// each word.
TEST_F(DeleteTest, nothingSelected_rewritesUnsortedFileSorted) {
    dir.write("dict.txt", "в\nа\r\nб"_cp1251);
    openDictionary(window, FileSystem::system());

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
}

// A second open adds to the list instead of replacing it, so 2 lines read twice give 4 entries.
// Both reads saw the same version of the file whole, so Delete is allowed, and with nothing
// selected it writes all 4.
TEST_F(DeleteTest, openedTwice_writesEveryListedLine) {
    dir.write("dict.txt", "в\r\nа\r\n"_cp1251);
    openDictionary(window, FileSystem::system());
    openDictionary(window, FileSystem::system());

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_EQ(dir.read("dict.txt"), "а\r\nа\r\nв\r\nв\r\n"_cp1251);
    EXPECT_EQ(window.list.count(), 4u);
}

// Every file in the folder with its bytes.
std::map<std::string, std::string> contentsOf(const TempDir& dir) {
    // Keyed by name, so comparing two snapshots catches an added or missing file as well as
    // changed bytes. Each name is read as a file, so it suits folders without subfolders.
    std::map<std::string, std::string> contents;
    for (const std::string& name : dir.names()) contents[name] = dir.read(name);
    return contents;
}

// One way to reach a list that Delete must refuse to write. arrange is a plain function pointer,
// so the lambdas in the table can capture nothing and get the folder and window as arguments.
struct Unopened {
    const char* name;
    // Leaves the list not holding what dict.txt holds, read whole.
    void (*arrange)(TempDir& dir, MemoryWindowState& window);
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const Unopened& row, std::ostream* os) { *os << row.name; }

// Uses WithParamInterface because DeleteTest already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class DeleteRefused : public DeleteTest, public testing::WithParamInterface<Unopened> {};

// The refused Delete removes nothing, shows the file as it is now and says so; the user's next Delete
// then goes ahead.
TEST_P(DeleteRefused, showsTheFileAsItIs_andTheNextDeleteWorks) {
    dir.write("dict.txt", kAbvFile);
    // Both files exist before arrange runs, since some rows open other.txt or point a link at it.
    dir.write("other.txt", "г\r\n"_cp1251);
    GetParam().arrange(dir, window);
    // Some rows leave the list empty, as neverOpened does. Otherwise an entry is selected, so that
    // a Delete which wrongly went ahead would have something to remove.
    if (window.list.count() > 0) window.list.select(0);
    // Taken after arrange, because many rows change the files themselves; only what Delete does
    // may count as a difference.
    const auto files = contentsOf(dir);
    // Built from the name as arrange left it: nameChangedAfterOpening ends on "other", so there
    // the file shown and later written is other.txt.
    const std::string named = window.name + ".txt";
    // The expected entries come from referenceListed and not from openDictionary, so a reading
    // mistake in the code under test cannot hide in both sides of the comparison.
    const std::vector<std::string> now = referenceListed(dir.read(named));

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{std::string(warning::kListReloaded)});
    EXPECT_EQ(contentsOf(dir), files);
    EXPECT_EQ(window.entries(), now);
    EXPECT_EQ(window.list.selected(), std::nullopt);

    // Warnings pile up in the window, so the first one must go before the second Delete can be
    // shown to give none.
    window.warnings.clear();
    std::vector<std::string> rest = now;
    // After emptiedFromOutside the reloaded list is empty: nothing can be selected, and the second
    // Delete must leave an empty file. With а, б, в reloaded, а goes and the file becomes б and в.
    if (!rest.empty()) {
        window.list.select(0);
        rest.erase(rest.begin());
    }
    deleteSelectedWord(window, FileSystem::system());
    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(window.entries(), rest);
    std::string written;
    for (const std::string& word : rest) written += word + "\r\n";
    EXPECT_EQ(dir.read(named), written);
}

INSTANTIATE_TEST_SUITE_P(
    Delete, DeleteRefused,
    testing::Values(Unopened{"neverOpened", [](TempDir&, MemoryWindowState&) {}},
                    Unopened{"otherDictionaryOpened",
                             [](TempDir&, MemoryWindowState& window) {
                                 window.name = "other";
                                 openDictionary(window, FileSystem::system());
                                 // The list now holds г from other.txt while Delete is aimed at
                                 // dict.txt; writing it would replace а, б, в with another
                                 // dictionary's word.
                                 window.name = "dict";
                             }},
                    Unopened{"otherDictionaryAddedToList",
                             [](TempDir&, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 window.name = "other";
                                 // Adds г to а, б, в, so the list matches neither file even though
                                 // both were read whole.
                                 openDictionary(window, FileSystem::system());
                                 window.name = "dict";
                             }},
                    Unopened{"nameChangedAfterOpening",
                             [](TempDir&, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 window.name = "other";
                             }},
                    // Add's reload is its third open, after the scan's and the append's; a list that
                    // was the file once, not twice, would take the word without one.
                    Unopened{"reloadCouldNotOpen",
                             [](TempDir&, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 openDictionary(window, FileSystem::system());
                                 FaultyFileSystem fileSystem;
                                 fileSystem.failAt(Call::Open, 3, EACCES);
                                 EXPECT_EQ(raisedBy([&] { addWord(window, fileSystem); }),
                                           "File access denied");
                             }},
                    // Changed by something else between Open and Delete: appended to, emptied, replaced
                    // as an editor saves (a new file renamed over it), swapped for a link to another file.
                    Unopened{"appendedFromOutside",
                             [](TempDir& dir, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 // The temporary stream is closed at the end of this statement, so
                                 // the extra line is on disk before Delete runs.
                                 std::ofstream(dir.path() / "dict.txt", std::ios::app | std::ios::binary)
                                     << "x\r\n";
                             }},
                    Unopened{"emptiedFromOutside",
                             [](TempDir& dir, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 dir.write("dict.txt", "");
                             }},
                    Unopened{"replacedByEditor",
                             [](TempDir& dir, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 dir.write("saved.tmp", kAbvFile);
                                 // The bytes are the same as before and only the file is a
                                 // different one, so this row fails if Delete compares contents
                                 // instead of identity.
                                 std::filesystem::rename(dir.path() / "saved.tmp", dir.path() / "dict.txt");
                             }},
                    Unopened{"swappedForLinkToOtherFile",
                             [](TempDir& dir, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 std::filesystem::remove(dir.path() / "dict.txt");
                                 // A relative link target is resolved from the link's own folder,
                                 // so this leads to the other.txt beside it.
                                 std::filesystem::create_symlink("other.txt", dir.path() / "dict.txt");
                             }},
                    Unopened{"linkPointedElsewhere",
                             [](TempDir& dir, MemoryWindowState& window) {
                                 dir.write("words.txt", kAbvFile);
                                 std::filesystem::remove(dir.path() / "dict.txt");
                                 std::filesystem::create_symlink("words.txt", dir.path() / "dict.txt");
                                 openDictionary(window, FileSystem::system());
                                 std::filesystem::remove(dir.path() / "dict.txt");
                                 // The name and the fact that it is a link stay the same; only the
                                 // file behind it changes from words.txt to other.txt. The check
                                 // therefore has to look at the target, not at the link.
                                 std::filesystem::create_symlink("other.txt", dir.path() / "dict.txt");
                             }},
                    Unopened{"openedTwiceWithChangeBetween",
                             [](TempDir& dir, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 // The second open reads 2 words after the first read 3, so the
                                 // list mixes two versions of one file. Unlike opening an
                                 // unchanged file twice, this must be refused.
                                 dir.write("dict.txt", kAvFile);
                                 openDictionary(window, FileSystem::system());
                             }},
                    // The cut-back of a failed append leaves the file's words, but not its version.
                    Unopened{"addCutBackAfterFailure",
                             [](TempDir&, MemoryWindowState& window) {
                                 openDictionary(window, FileSystem::system());
                                 FaultyFileSystem fileSystem;
                                 fileSystem.failAt(Call::Fsync, 1, EIO);
                                 window.typed = "г"_cp1251;
                                 // The number in the message is the errno value: EIO is 5 on
                                 // Linux.
                                 EXPECT_EQ(raisedBy([&] { addWord(window, fileSystem); }), "I/O error 5");
                             }},
                    // Reads cut to one line each, so the second read fails after the first has listed
                    // a word.
                    Unopened{"readCutShort",
                             [](TempDir&, MemoryWindowState& window) {
                                 FaultyFileSystem fileSystem;
                                 fileSystem.limitReadsTo(3);
                                 fileSystem.failAt(Call::Read, 2, EIO);
                                 EXPECT_EQ(raisedBy([&] { openDictionary(window, fileSystem); }),
                                           "I/O error 5");
                                 // Makes sure the row really leaves a partly filled list; with no
                                 // entries it would only repeat neverOpened.
                                 EXPECT_GT(window.list.count(), 0u);
                             }}),
    RowName{});

// Where the file can be opened but not read whole, the refused Delete leaves the list as it was, and so
// does a user who stops the read.
// The file cannot be shown in the list's place: the user reads why, and nothing changes.
TEST_F(DeleteTest, refusedAndTheFileCannotBeRead_raisesAndLeavesTheList) {
    dir.write("dict.txt", kAbvFile);
    // Fills the list directly, without reading a file, so it belongs to no file. Delete is refused
    // and then has to read dict.txt to show it, which is the read made to fail below.
    listWords(window.list, {"г"_cp1251});
    FaultyFileSystem failing;
    failing.failAt(Call::Read, 1, EIO);

    EXPECT_EQ(raisedBy([&] { deleteSelectedWord(window, failing); }), "I/O error 5");

    // The reload warning must not appear, because the list was not reloaded.
    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(window.entries(), std::vector<std::string>{"г"_cp1251});
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);

    // This time the file system works, so the cancel at the first progress report is the only
    // thing that stops the reload.
    window.progressed.cancelAt = 1;
    EXPECT_THROW(deleteSelectedWord(window, FileSystem::system()), CommandCancelled);
    EXPECT_EQ(window.entries(), std::vector<std::string>{"г"_cp1251});
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
}

// The list is compared with the file, not with the spelling of its name.
TEST_F(DeleteTest, openedUnderOneSpellingDeletedUnderAnother_replacesTheFile) {
    openAbvSelectingB();
    // Leads to the same file by another path, so its identity still matches the one recorded on
    // opening.
    window.name = "./dict";

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
}

// Once the new file is in place, the list shows it even when the folder could not be flushed, without
// reading it back; the failure is still shown.
TEST_F(DeleteTest, folderFlushFails_keepsTheListAndRaises) {
    openAbvSelectingB();
    FaultyFileSystem fileSystem;
    // The first Fsync is for the new file and has to succeed before that file takes the old one's
    // place; the second is for the folder, when the replacement is already done.
    fileSystem.failAt(Call::Fsync, 2, EIO);

    EXPECT_EQ(raisedBy([&] { deleteSelectedWord(window, fileSystem); }), "I/O error 5");

    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
    EXPECT_EQ(window.entries(), kAv);
    // The origin must name the new file in spite of the error, or the next Delete would be
    // refused.
    EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
    // Opening went through the system file system, so this counter covers Delete alone.
    EXPECT_EQ(fileSystem.calls(Call::Read), 0);
}

// The entry leaves the list before the missing file raises the error, and it is not put back. Nor
// may Delete create a dictionary that was gone: the folder stays empty.
TEST_F(DeleteTest, missingFile_raisesFileNotFound_entryStaysRemoved) {
    openAbvSelectingB();
    std::filesystem::remove(dir.path() / "dict.txt");

    EXPECT_EQ(raisedBy([&] { deleteSelectedWord(window, FileSystem::system()); }), "File not found");

    EXPECT_EQ(window.entries(), kAv);
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// The folder is open to everyone, so only the file's own bits say no.
TEST_F(DeleteTest, readOnlyFile_raisesAccessDenied_entryStaysRemoved) {
    dir.write("dict.txt", kAbvFile);
    // Renaming over a file needs write permission on the folder, not on the file. With an open
    // folder the replacement would succeed, so the refusal must come from checking the file
    // itself.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir.path() / "dict.txt", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);

    // The lambda reports its result as one string, which is judged after it returns: the error
    // text followed by whether the entry was removed. If nothing was raised, the text is "-",
    // giving "- removed".
    const auto seen = runUnprivileged([&] {
        openDictionary(window, FileSystem::system());
        window.list.select(1);
        const auto failure = raisedBy([&] { deleteSelectedWord(window, FileSystem::system()); });
        return failure.value_or("-") + (window.entries() == kAv ? " removed" : " kept");
    });

    if (!seen) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(*seen, "File access denied removed");
    EXPECT_EQ(dir.read("dict.txt"), kAbvFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

// Renaming the new file over dict.txt itself would turn the link into a regular file and leave
// data/real.txt with the old words. The replacement has to happen at the link's target.
TEST_F(DeleteTest, symlinkedDictionary_replacesTargetAndKeepsLink) {
    std::filesystem::create_directory(dir.path() / "data");
    dir.write("data/real.txt", kAbvFile);
    std::filesystem::create_symlink("data/real.txt", dir.path() / "dict.txt");
    openDictionary(window, FileSystem::system());
    window.list.select(1);

    deleteSelectedWord(window, FileSystem::system());

    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dict.txt"));
    EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "dict.txt"), "data/real.txt");
    EXPECT_EQ(dir.read("data/real.txt"), kAvFile);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"data", "dict.txt"}));
    // A single entry in data means that nothing is left over beside the target either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "data"), {}), 1);
}

// The new file that takes the dictionary's place gets its mode, owner and access list first.
TEST_F(DeleteTest, permissionBitsOwnerAndAccessList_areKept) {
    dir.write("dict.txt", kAbvFile);
    const std::string file = dir.file("dict.txt");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // Adding the access list can fail where it is not supported; the result decides whether it is
    // compared at the end.
    const bool accessList = addReadingUser(file, 0640);
    // Recorded once the mode and the added user are set, so it is the state the new file must
    // reproduce.
    const std::string listed = accessListOf(file);
    // Only root can give the file away; anyone else checks the bits alone.
    const bool givenAway = chown(file.c_str(), 65534, 65534) == 0;
    struct stat before = {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    openAbvSelectingB();

    deleteSelectedWord(window, FileSystem::system());

    struct stat status = {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // Without a new inode the checks below would prove little, since a file rewritten in place
    // keeps its mode and owner anyway.
    EXPECT_NE(status.st_ino, before.st_ino) << "not replaced by a new file";
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (givenAway) {
        EXPECT_EQ(status.st_uid, 65534u);
        EXPECT_EQ(status.st_gid, 65534u);
    }
    if (accessList) {
        EXPECT_EQ(accessListOf(file), listed);
    }
    EXPECT_EQ(dir.read("dict.txt"), kAvFile);
}

}  // namespace

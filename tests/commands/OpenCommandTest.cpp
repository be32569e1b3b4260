/*
 * Checks what opening a dictionary and reloading the list do to the window's words, selection,
 * warnings and recorded origin file. A test writes exact bytes into its folder, sets the window's
 * name when it wants a file other than dict.txt, runs the command and compares the entries in
 * sorted order. Opening adds to the list and passes silently over a file it cannot open, while
 * reloading replaces the list and raises. Faults come from a file system told which call to fail,
 * so words kept and errors raised are checked separately.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/ListReload.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/RowName.h"
#include "support/Windows1251.h"

namespace {

using Words = std::vector<std::string>;

// Each letter is one byte in Windows-1251, and the three ascend in byte order, so the sorted list
// is kA, kB, kV. kUnsorted holds them as third, first, second, nine bytes with the line ends.
const std::string kA = "а"_cp1251;
const std::string kB = "б"_cp1251;
const std::string kV = "в"_cp1251;
const std::string kUnsorted = kV + "\r\n" + kA + "\r\n" + kB + "\r\n";

// Repeats the whole text, so a letter of two UTF-8 bytes is never split. A count of zero or less
// gives an empty string.
std::string times(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// Counts the notices that a view of the list would get.
class NoticeCounter final : public WordListObserver {
  public:
    // Only finished resets are counted; the other notices are ignored.
    int resets = 0;
    void wordListAboutToReset() override {}
    void wordListReset() override { ++resets; }
    void wordListAboutToRemove(std::size_t) override {}
    void wordListRemoved() override {}
    void wordListSelectionChanged(std::optional<std::size_t>) override {}
};

class OpenCommand : public testing::Test, protected DictionaryFolder {};

TEST_F(OpenCommand, unsortedFile_listedSortedNothingSelected) {
    dir.write("dict.txt", kUnsorted);
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{kA, kB, kV}));
    EXPECT_EQ(window.list.selected(), std::nullopt);
    EXPECT_TRUE(window.warnings.empty());
    EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
}

// Nothing is merged: three words opened twice give six entries, with equal words side by side.
TEST_F(OpenCommand, openedTwice_listsEachWordTwice) {
    dir.write("dict.txt", kUnsorted);
    openDictionary(window, FileSystem::system());
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{kA, kA, kB, kB, kV, kV}));
}

// With words from two files in the list, no single file is its origin any more, so the origin
// becomes empty.
TEST_F(OpenCommand, secondDictionary_addedToTheFirst) {
    dir.write("dict.txt", kB + "\r\n");
    dir.write("other.txt", kV + "\r\n" + kA + "\r\n");
    openDictionary(window, FileSystem::system());
    window.name = "other";
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{kA, kB, kV}));
    EXPECT_EQ(window.origin.file(), std::nullopt);
}

// A word is selected first, so that a reset of the list would show as a lost selection even if the
// same words came back.
TEST_F(OpenCommand, missingFile_isSilentAndChangesNothing) {
    dir.write("dict.txt", kUnsorted);
    openDictionary(window, FileSystem::system());
    window.list.select(1);
    window.name = "missing";
    EXPECT_NO_THROW(openDictionary(window, FileSystem::system()));
    EXPECT_EQ(window.entries(), (Words{kA, kB, kV}));
    EXPECT_EQ(window.list.selected(), 1u);
    EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
    EXPECT_TRUE(window.warnings.empty());
}

TEST_F(OpenCommand, emptyFile_addsNothingSaysNothing) {
    dir.write("dict.txt", "");
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.list.count(), 0u);
    EXPECT_TRUE(window.warnings.empty());
}

TEST_F(OpenCommand, emptyName_readsDotTxt) {
    dir.write(".txt", kA + "\r\n");
    window.name = "";
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{kA}));
}

// The name is cut by characters, and the file on disk carries the UTF-8 name.
TEST_F(OpenCommand, cyrillicNameOf22Letters_readsTheFileEndingInDotTx) {
    // 22 letters and ".txt" make 26 characters, and the cut at 25 drops the last "t". The same
    // letters take 44 bytes in UTF-8, so a cut at 25 bytes would end inside the thirteenth letter.
    window.name = times("я", 22);
    dir.write(times("я", 22) + ".tx", kA + "\r\n");
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{kA}));
}

// The first line has 30 characters, ten digits and the letters a to t; the first 25 are kept, up
// to "o". The empty line is a word too and sorts first, and "z" counts although no line end
// follows it.
TEST_F(OpenCommand, longAndEmptyLines_listedCutAndEmpty) {
    dir.write("dict.txt", "0123456789abcdefghijklmnopqrst\r\n\r\nz");
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{"", "0123456789abcdefghijklmno", "z"}));
}

// A whole file arrives as one reset, not one change per word.
TEST_F(OpenCommand, wholeFile_oneReset) {
    dir.write("dict.txt", kUnsorted);
    NoticeCounter notices;
    window.list.setObserver(&notices);
    openDictionary(window, FileSystem::system());
    // The counter is local to this test while the window belongs to the fixture and outlives it,
    // so it is detached before it goes out of scope.
    window.list.setObserver(nullptr);
    EXPECT_EQ(notices.resets, 1);
}

// The nth call of the given kind, counted from 1, fails with the errno value in error. An empty
// raised means that the command must return without throwing.
struct FaultCase {
    std::string name;
    Call call;
    int nth;
    int error;
    Words listed;
    std::optional<std::string> raised;
};

[[maybe_unused]] void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class OpenFault : public OpenCommand, public testing::WithParamInterface<FaultCase> {};

// The list starts empty, so what it holds afterwards is what Open read before the fault.
TEST_P(OpenFault, keepsWordsReadAndRaisesReadFailures) {
    const FaultCase& c = GetParam();
    dir.write("dict.txt", kUnsorted);
    FaultyFileSystem faulty;
    faulty.failAt(c.call, c.nth, c.error);
    const std::optional<std::string> raised = raisedBy([&] { openDictionary(window, faulty); });
    // Without this check, a row that expects a full list and no error would also pass if its fault
    // had never happened.
    ASSERT_TRUE(faulty.struck());
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(window.entries(), c.listed);
    EXPECT_TRUE(window.warnings.empty());
    // Words kept from a failed read are not known to be the whole file, so no origin may be
    // recorded for them.
    if (c.raised) {
        EXPECT_EQ(window.origin.file(), std::nullopt);
    }
}

// The nine bytes arrive in the first read and the second only finds the end, so failing the
// second, or the close, still leaves all three words. EINTR is retried and leaves no trace. A
// failed open or fstat is silent, but a failed read or close is raised.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenFault,
    testing::Values(
        FaultCase{"interruptedOpen_retried", Call::Open, 1, EINTR, {kA, kB, kV}, std::nullopt},
        FaultCase{"interruptedRead_retried", Call::Read, 1, EINTR, {kA, kB, kV}, std::nullopt},
        FaultCase{"openDenied_silent", Call::Open, 1, EACCES, {}, std::nullopt},
        FaultCase{"statFails_silent", Call::Fstat, 1, EIO, {}, std::nullopt},
        FaultCase{"firstReadFails_raisesNothingListed", Call::Read, 1, EIO, {}, "I/O error 5"},
        FaultCase{"readAtEndFails_raisesWordsKept", Call::Read, 2, EIO, {kA, kB, kV}, "I/O error 5"},
        FaultCase{"closeFails_raisesWordsKept", Call::Close, 1, EIO, {kA, kB, kV}, "I/O error 5"}),
    RowName{});

// Lines in ascending order, read a few bytes at a time, so that a failing second read stops the
// command part-way and the words kept are exactly the file's first ones.
constexpr std::size_t kCutReads = 24;

// Zero padding makes the order of the numbers the byte order of the words, w000000 to w000019, so
// sorting does not move them. Each is seven characters, which fits the buffer with its terminator.
Words manyWords() {
    Words words;
    char word[16];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(word, sizeof word, "w%06d", i);
        words.emplace_back(word);
    }
    return words;
}

// A seven-character word takes nine bytes with its line end. A first read of 24 bytes therefore
// brings two whole lines and "w00000" of the third; listing that piece as a word would fail the
// comparison with the file's first words.
std::string linesOf(const Words& words) {
    std::string bytes;
    for (const std::string& word : words) bytes += word + "\r\n";
    return bytes;
}

enum class Command { Open, Reload };

class ReadFailurePartWay : public OpenCommand, public testing::WithParamInterface<Command> {};

TEST_P(ReadFailurePartWay, keepsWordsReadSoFarAndRaises) {
    const Words words = manyWords();
    dir.write("dict.txt", linesOf(words));
    FaultyFileSystem faulty;
    faulty.limitReadsTo(kCutReads);
    faulty.failAt(Call::Read, 2, EIO);
    try {
        if (GetParam() == Command::Open) {
            openDictionary(window, faulty);
        } else {
            reloadWordList(window, faulty);
        }
        FAIL() << "the read failure was not raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.error(), IoError::fromErrno(EIO));
        EXPECT_STREQ(error.what(), "I/O error 5");
    }
    const Words listed = window.entries();
    // These bounds give the prefix comparison its meaning: an empty list would equal an empty
    // prefix, and a full one would show that the read was not cut short. The upper bound also
    // keeps the iterator below within words.
    ASSERT_GT(listed.size(), 0u);
    ASSERT_LT(listed.size(), words.size());
    EXPECT_EQ(listed, Words(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(listed.size())));
    EXPECT_EQ(window.origin.file(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReadFailurePartWay, testing::Values(Command::Open, Command::Reload),
                         [](const testing::TestParamInfo<Command>& info) {
                             // The parameter is a bare enum value without a name field, so the
                             // test names are made here.
                             return info.param == Command::Open ? "open" : "reload";
                         });

class ListReload : public OpenCommand {};

// The list starts with two words of another file and a selection, so leftovers of either would
// show in the result.
TEST_F(ListReload, replacesListWithFileWords_nothingSelected) {
    dir.write("other.txt", kV + "\r\n" + kV + "\r\n");
    window.name = "other";
    openDictionary(window, FileSystem::system());
    window.list.select(0);
    dir.write("dict.txt", kUnsorted);
    window.name = "dict";
    reloadWordList(window, FileSystem::system());
    EXPECT_EQ(window.entries(), (Words{kA, kB, kV}));
    EXPECT_EQ(window.list.selected(), std::nullopt);
    EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
}

struct ReloadOpenCase {
    std::string name;
    std::string dictionaryName;
    int code;
    std::string text;
};

[[maybe_unused]] void PrintTo(const ReloadOpenCase& c, std::ostream* out) { *out << c.name; }

class ReloadOpenFailure : public OpenCommand, public testing::WithParamInterface<ReloadOpenCase> {};

// The list is filled first, to show that a reload whose file cannot be opened still drops the old
// words and their origin.
TEST_P(ReloadOpenFailure, raisesAndLeavesListEmpty) {
    const ReloadOpenCase& c = GetParam();
    dir.write("dict.txt", kUnsorted);
    openDictionary(window, FileSystem::system());
    // The name "folder" leads to folder.txt, which exists but is a directory.
    std::filesystem::create_directory(dir.path() / "folder.txt");
    window.name = c.dictionaryName;
    try {
        reloadWordList(window, FileSystem::system());
        FAIL() << "the open failure was not raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.error().number(), c.code);
        EXPECT_EQ(error.what(), c.text);
    }
    EXPECT_EQ(window.list.count(), 0u);
    EXPECT_EQ(window.origin.file(), std::nullopt);
    EXPECT_TRUE(window.warnings.empty());
}

// A missing file and a missing folder both make a POSIX open fail with ENOENT, yet they must be
// told apart here, as 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Names, ReloadOpenFailure,
    testing::Values(ReloadOpenCase{"missingFile_fileNotFound", "missing", 2, "File not found"},
                    ReloadOpenCase{"missingFolder_invalidFilename", "nofolder/dict", 3, "Invalid filename"},
                    ReloadOpenCase{"folder_accessDenied", "folder", 5, "File access denied"}),
    RowName{});

}  // namespace

/*
 * Runs the Add command, addWord, and checks its effect on the dictionary file, the shown list, the
 * selection and the warnings. A test usually writes dict.txt, sets window.typed as the word to
 * add, calls addWord, then compares the file's bytes and the list's entries with what it expects.
 * FaultyFileSystem stands in for the system's own where calls are counted, reads or writes are cut
 * short, or a read has to fail. Three tables of rows cover accepted words, refused words and the
 * ways a file's last line can end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/RowName.h"
#include "support/Windows1251.h"

namespace {

// Words are held as Windows-1251 bytes, one per letter, so kCat is 3 bytes long and its line with
// CR LF takes 5.
const std::string kCat = "кот"_cp1251;
const std::string kDog = "пёс"_cp1251;
// Built from the two constants above, so it has to stay below them: within one source file such
// objects are initialised in order of definition.
const std::string kCatAndDog = kCat + "\r\n" + kDog + "\r\n";

// GoogleTest makes a new fixture object for each test, so the folder and window taken from
// DictionaryFolder are not carried over from one test to the next.
class AddTest : public testing::Test, protected DictionaryFolder {};

TEST_F(AddTest, duplicate_warnsLeavesFileAndReloadsList) {
    dir.write("dict.txt", kCatAndDog);
    openDictionary(window, FileSystem::system());
    openDictionary(window, FileSystem::system());
    // Position 3 exists only because the file was opened twice: its two words are then listed as
    // four entries. The reload has to bring them back to two and drop this selection.
    window.list.select(3);
    window.typed = kCat;

    addWord(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{"Слово уже есть в словаре"});
    EXPECT_EQ(dir.read("dict.txt"), kCatAndDog);
    EXPECT_EQ(window.entries(), (std::vector<std::string>{kCat, kDog}));
    EXPECT_EQ(window.list.selected(), std::nullopt);
}

// An empty line holds the empty word, which is then already in the file.
TEST_F(AddTest, emptyWordWithAnEmptyLineInTheFile_warnsAndLeavesTheFile) {
    const std::string withEmptyLine = kCat + "\r\n\r\n" + kDog + "\r\n";
    dir.write("dict.txt", withEmptyLine);
    window.typed = "";

    addWord(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{"Слово уже есть в словаре"});
    EXPECT_EQ(dir.read("dict.txt"), withEmptyLine);
}

// The list that is the file's copy answers whether the file holds the word, takes the appended word
// in its place, and the file is read not at all; one that shows the file twice is read afresh.
TEST_F(AddTest, toTheOpenedDictionary_takesTheWordWithoutReadingTheFileAgain) {
    dir.write("dict.txt", kCatAndDog);
    openDictionary(window, FileSystem::system());
    window.typed = "а"_cp1251;
    FaultyFileSystem fileSystem;

    addWord(window, fileSystem);

    EXPECT_EQ(dir.read("dict.txt"), kCatAndDog + "а\r\n"_cp1251);
    EXPECT_EQ(window.entries(), (std::vector<std::string>{"а"_cp1251, kCat, kDog}));
    EXPECT_TRUE(window.origin.isCopyOf(dir.identity("dict.txt")));
    EXPECT_EQ(fileSystem.calls(Call::Open), 2) << "the look's and the append's, and no reload";
    EXPECT_EQ(fileSystem.calls(Call::Read), 0) << "the list, the file's copy, did not answer for it";

    openDictionary(window, FileSystem::system());
    window.typed = kCat + kCat;
    addWord(window, FileSystem::system());
    // The proper prefix kCat sorts before kCat + kCat, and each word is back to one entry although
    // the file had just been opened a second time.
    EXPECT_EQ(window.entries(), (std::vector<std::string>{"а"_cp1251, kCat, kCat + kCat, kDog}));
    EXPECT_TRUE(window.origin.isCopyOf(dir.identity("dict.txt")));
}

// A match does not end the scan: a read failure after it still ends the command, before any warning.
TEST_F(AddTest, readFailureAfterMatch_raisesWithoutWarning) {
    const std::string lines = kCat + "\r\n" + kDog + "\r\n" + kDog + "\r\n";
    dir.write("dict.txt", lines);
    window.typed = kCat;
    // The first read holds the match and nothing more; the second fails.
    FaultyFileSystem fileSystem;
    // 3 + 2 = 5 bytes, exactly the first line with its CR LF.
    fileSystem.limitReadsTo(kCat.size() + 2);
    fileSystem.failAt(Call::Read, 2, EIO);

    // The number in the message is the errno value: EIO is 5 on Linux.
    EXPECT_EQ(raisedBy([&] { addWord(window, fileSystem); }), "I/O error 5");

    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(dir.read("dict.txt"), lines);
}

struct Accepted {
    const char* name;
    std::string word;
};

// GoogleTest finds this through the row type's namespace and prints a failing row by its name;
// without it the struct would be dumped as raw bytes.
void PrintTo(const Accepted& row, std::ostream* os) { *os << row.name; }

class AddAccepted : public AddTest, public testing::WithParamInterface<Accepted> {};

TEST_P(AddAccepted, appendsWordAndReloadsList) {
    dir.write("dict.txt", kCatAndDog);
    window.typed = GetParam().word;

    addWord(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    EXPECT_EQ(dir.read("dict.txt"), kCatAndDog + GetParam().word + "\r\n");
    std::vector<std::string> listed = {kCat, kDog, GetParam().word};
    // std::string compares chars as unsigned bytes, the same order the list keeps. "Кот" starts
    // with 0xCA and kCat with 0xEA, so the capitalised word is expected first.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(window.entries(), listed);
    EXPECT_EQ(window.list.selected(), std::nullopt);
}

// The rows sit at the edges of what is accepted: a word differing from kCat only in case is no
// duplicate, an empty word is new while the file has no empty line, and 25 characters is the
// longest word allowed.
INSTANTIATE_TEST_SUITE_P(Add, AddAccepted,
                         testing::Values(Accepted{"otherCase", "Кот"_cp1251}, Accepted{"emptyWord", ""},
                                         Accepted{"twentyFiveCharacters", std::string(25, '\xE0')}),
                         RowName{});

// A row's word is optional because window.typed can also hold no word at all, which the last row
// uses.
struct Refused {
    const char* name;
    std::optional<std::string> word;
    const char* warning;
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

class AddRefused : public AddTest, public testing::WithParamInterface<Refused> {};

TEST_P(AddRefused, warnsWithoutTouchingFileOrList) {
    dir.write("dict.txt", kCatAndDog);
    // The list deliberately differs from the file, one word against two, so an unwanted reload
    // would show in the entries.
    listWords(window.list, {kDog});
    window.typed = GetParam().word;
    FaultyFileSystem fileSystem;

    addWord(window, fileSystem);

    EXPECT_EQ(window.warnings, std::vector<std::string>{GetParam().warning});
    // No fault is set here; the file system serves as a counter, and a refusal must come before
    // the first call of any kind.
    for (std::size_t kind = 0; kind < kCallKinds; ++kind) {
        EXPECT_EQ(fileSystem.calls(static_cast<Call>(kind)), 0) << callName(static_cast<Call>(kind));
    }
    EXPECT_EQ(dir.read("dict.txt"), kCatAndDog);
    EXPECT_EQ(window.entries(), std::vector<std::string>{kDog});
}

INSTANTIATE_TEST_SUITE_P(
    Add, AddRefused,
    testing::Values(Refused{"twentySixCharacters", std::string(26, '\xE0'), "Слово длиннее 25 символов"},
                    Refused{"carriageReturn", kCat + "\r" + kDog, "Слово содержит недопустимые символы"},
                    Refused{"lineFeed", kCat + "\n" + kDog, "Слово содержит недопустимые символы"},
                    Refused{"notWindows1251", std::nullopt, "Слово содержит недопустимые символы"}),
    RowName{});

TEST_F(AddTest, missingFile_isNotCreatedAndSaysNothing) {
    listWords(window.list, {kDog});

    addWord(window, FileSystem::system());

    EXPECT_EQ(window.warnings, std::vector<std::string>{});
    // The list keeps kDog as well, so a file that cannot be found must not cost the user the words
    // on show.
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
    EXPECT_EQ(window.entries(), std::vector<std::string>{kDog});
}

struct LineEnd {
    const char* name;
    std::string before;
    std::string after;
};

void PrintTo(const LineEnd& row, std::ostream* os) { *os << row.name; }

class AddLineEnd : public AddTest, public testing::WithParamInterface<LineEnd> {};

TEST_P(AddLineEnd, newWordStartsItsOwnLine) {
    dir.write("dict.txt", GetParam().before);
    window.typed = kDog;

    addWord(window, FileSystem::system());

    EXPECT_EQ(dir.read("dict.txt"), GetParam().after);
}

// Only the missing part of the line end is added before the word: CR LF after a bare kCat, LF
// alone after a CR, nothing after an LF or in an empty file.
INSTANTIATE_TEST_SUITE_P(Add, AddLineEnd,
                         testing::Values(LineEnd{"unterminated", kCat, kCatAndDog},
                                         LineEnd{"endsInCarriageReturn", kCat + "\r", kCatAndDog},
                                         LineEnd{"endsInLineFeed", kCat + "\n", kCat + "\n" + kDog + "\r\n"},
                                         LineEnd{"emptyFile", "", kDog + "\r\n"}),
                         RowName{});

TEST_F(AddTest, shortWrites_areCarriedOn) {
    dir.write("dict.txt", kCat);
    window.typed = kDog;
    FaultyFileSystem fileSystem;
    // The file lacks a final line end, so 2 + 3 + 2 = 7 bytes have to be appended, at most one per
    // write.
    fileSystem.limitWritesTo(1);

    addWord(window, fileSystem);

    EXPECT_EQ(dir.read("dict.txt"), kCatAndDog);
    EXPECT_GT(fileSystem.calls(Call::Write), 1);
}

}  // namespace

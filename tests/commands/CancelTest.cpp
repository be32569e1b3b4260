#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "files/FileIdentity.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/LineBatching.h"
#include "support/ServedFileSystem.h"
#include "support/Windows1251.h"
#include "support/WordListContents.h"

namespace {

using Words = std::vector<std::string>;

// Three letters, five bytes a line with CR LF.
const std::string kCat = "кот"_cp1251;
const std::string kDog = "пёс"_cp1251;
const std::string kPeace = "мир"_cp1251;
const std::string kForest = "лес"_cp1251;
const std::string kThreeLines = kCat + "\r\n" + kDog + "\r\n" + kPeace + "\r\n";

// Far more than one block of a replacement's output, so that it reports several.
constexpr std::size_t kSeveralBlocks = std::size_t{1024} * 1024;

class CancelTest : public testing::Test, protected DictionaryFolder {
  protected:
    // dict.txt holding kThreeLines, one line to a read: each read is one report.
    ServedFileSystem lineByLine = ServedFileSystem::of("dict.txt", kThreeLines, 5);
};

TEST_F(CancelTest, open_leavesTheListExactlyAsBefore) {
    const FileIdentity other{.device = 1, .inode = 2, .size = 10};
    window.list.merge(batchOf({kForest, kCat}));
    window.origin.read(other, ListOrigin::Read::Whole, true);
    window.list.select(1);
    window.progressed.cancelAt = 2;

    EXPECT_THROW(openDictionary(window, lineByLine), CommandCancelled);

    EXPECT_EQ(window.entries(), (Words{kCat, kForest}));
    EXPECT_EQ(window.list.selected(), 1U);
    EXPECT_EQ(window.origin.file(), other);
}

// The list holds another file's words, so Add reads the file to see whether it holds the word.
TEST_F(CancelTest, addScan_leavesListAndFileWithoutWarning) {
    dir.write("dict.txt", kThreeLines);
    const FileIdentity other{.device = 1, .inode = 2, .size = 10};
    window.list.merge(batchOf({kCat, kPeace, kDog}));
    window.origin.read(other, ListOrigin::Read::Whole, true);
    window.typed = kForest;
    window.progressed.cancelAt = 1;

    EXPECT_THROW(addWord(window, FileSystem::system()), CommandCancelled);

    EXPECT_EQ(dir.read("dict.txt"), kThreeLines);
    EXPECT_EQ(window.entries(), (Words{kCat, kPeace, kDog}));
    EXPECT_EQ(window.origin.file(), other);
    EXPECT_EQ(window.warnings, Words{});
}

// The reload after a duplicate: three reports for the scan, then the reload's; stopped at its second,
// it has listed the first line only. Delete then shows the whole file first.
TEST_F(CancelTest, reload_keepsWordsReadAndDeleteRefusesUntilReadWhole) {
    window.typed = kDog;
    window.progressed.cancelAt = 5;

    EXPECT_THROW(addWord(window, lineByLine), CommandCancelled);

    EXPECT_EQ(window.entries(), Words{kCat});
    EXPECT_EQ(window.origin.file(), std::nullopt);
    EXPECT_EQ(window.warnings, Words{std::string(warning::kWordPresent)});
    window.progressed = {};
    dir.write("dict.txt", kThreeLines);
    deleteSelectedWord(window, FileSystem::system());
    EXPECT_EQ(window.warnings,
              (Words{std::string(warning::kWordPresent), std::string(warning::kListReloaded)}));
    EXPECT_EQ(window.entries(), (Words{kCat, kPeace, kDog}));
}

// A one-block file is scanned in one report; the next is the reload's, so the append between them
// ran whole with nobody to stop it.
TEST_F(CancelTest, addedWord_isAppendedWholeWhenTheReloadIsStopped) {
    dir.write("dict.txt", kThreeLines);
    window.typed = kForest;
    window.progressed.cancelAt = 2;

    EXPECT_THROW(addWord(window, FileSystem::system()), CommandCancelled);

    EXPECT_EQ(dir.read("dict.txt"), kThreeLines + kForest + "\r\n");
    EXPECT_EQ(window.entries(), Words{});
    EXPECT_EQ(window.origin.file(), std::nullopt);
}

// Delete's replacement, stopped at each block it writes, leaves the file byte for byte and no
// temporary file, and the list showing the word again, still the file's words read whole. A Delete
// that goes through keeps its list, and reads nothing after the rename. The lines are written word by
// word, as for a list of this size, or made on threads in batches of that many words (0: not): of
// less than a block, which go through the writer's buffer, and of more, written as they are.
class CancelledDelete : public CancelTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(CancelledDelete, replacement_isStoppedOnlyBeforeTheRename) {
    const std::optional<LineBatching> batching =
        GetParam() == 0 ? std::nullopt : std::optional<LineBatching>(std::in_place, GetParam());
    std::string lines;
    for (int i = 0; lines.size() < kSeveralBlocks; ++i) lines += std::to_string(1000000 + i) + "\r\n";
    const auto deleteFirst = [&](std::size_t cancelAt) {
        dir.write("dict.txt", lines);
        window.list.clear();
        openDictionary(window, FileSystem::system());
        window.list.select(0);
        window.progressed = {};
        window.progressed.cancelAt = cancelAt;
        deleteSelectedWord(window, FileSystem::system());
    };
    dir.write("dict.txt", lines);
    openDictionary(window, FileSystem::system());
    const Words all = window.entries();
    deleteFirst(0);
    const Words remaining = window.entries();
    const std::size_t written = window.progressed.cancellable;
    ASSERT_GE(written, 2U);
    EXPECT_EQ(window.progressed.reports, written) << "Delete read back the file it had just written";

    for (std::size_t at = 1; at <= written; ++at) {
        SCOPED_TRACE(at);
        EXPECT_THROW(deleteFirst(at), CommandCancelled);
        EXPECT_EQ(dir.read("dict.txt"), lines);
        EXPECT_EQ(dir.names(), Words{"dict.txt"});
        EXPECT_EQ(window.entries(), all);
        EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
    }

    deleteFirst(written + 1);
    EXPECT_EQ(window.entries(), remaining);
    EXPECT_EQ(window.origin.file(), dir.identity("dict.txt"));
    EXPECT_EQ(dir.read("dict.txt").size(), lines.size() - lines.find('\n') - 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, CancelledDelete,
                         testing::Values(std::size_t{0}, std::size_t{1000}, std::size_t{30000}));

// Once the new file is in place the Delete cannot be taken back: where the file in place could not be
// looked at, the list is read again, and a Cancel pressed then stops nothing.
TEST_F(CancelTest, reloadAfterTheRename_offersNoCancel) {
    const auto deleteCat = [&](FaultyFileSystem& fileSystem) {
        dir.write("dict.txt", kThreeLines);
        window.list.clear();
        openDictionary(window, FileSystem::system());
        window.list.select(0);
        window.progressed = {};
        window.progressed.cancelAt = window.progressed.reports + 2;
        deleteSelectedWord(window, fileSystem);
    };
    FaultyFileSystem clean;
    deleteCat(clean);
    ASSERT_EQ(window.progressed.reports, 1U) << "the replacement is no longer one block";
    const auto& journal = clean.journal();
    FaultyFileSystem unseen;
    // The last look of all is the one at the new file in place.
    unseen.failAt(Call::Fstatat, static_cast<int>(std::count(journal.begin(), journal.end(), Call::Fstatat)),
                  EIO);

    EXPECT_NO_THROW(deleteCat(unseen));

    EXPECT_TRUE(unseen.struck());
    EXPECT_GT(window.progressed.reports, 1U) << "the list was not read again";
    EXPECT_EQ(dir.read("dict.txt"), kPeace + "\r\n" + kDog + "\r\n");
    EXPECT_EQ(window.entries(), (Words{kPeace, kDog}));
}

}  // namespace

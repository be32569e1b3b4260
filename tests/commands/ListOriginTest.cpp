/*
 * Drives a ListOrigin through reads, appends and other changes, then asks which file the list may
 * be written over and which it is an exact copy of. Each row starts from a fresh origin, applies
 * its changes in order and is checked against three file identities. Being a copy is the stricter
 * state: wherever a row expects one, the same file is also writable. No files are touched; the
 * identities are made up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "commands/ListOrigin.h"
#include "support/RowName.h"

namespace {

using enum ListOrigin::Read;

// Two files, and the first once a word was appended to it.
const FileIdentity kDict{.inode = 1};
const FileIdentity kOther{.inode = 2};
// Shares its inode with kDict and differs in size, so it stands for a later version of the same
// file. An origin that compared inodes alone would mix up the two.
const FileIdentity kDictAfterAdd{.inode = 1, .size = 2};

// What the list is of its files after some changes: which file Delete may write it over, and which
// one it is a copy of, an entry for each line.
struct OriginRow {
    const char* name;
    // Gets a new ListOrigin. In its calls to read, the last argument is true where the list starts
    // from that read and false where it adds to entries already there.
    void (*changes)(ListOrigin& origin);
    // Empty means that Delete may write over none of the files; an empty optional equals no
    // identity, so the loop then expects false each time.
    std::optional<FileIdentity> writableOver;
    std::optional<FileIdentity> copyOf;
};

void PrintTo(const OriginRow& row, std::ostream* os) { *os << row.name; }

class ListOriginRules : public testing::TestWithParam<OriginRow> {};

TEST_P(ListOriginRules, letDeleteWriteOnlyOverTheFileTheListHolds) {
    const OriginRow& row = GetParam();
    ListOrigin origin;
    row.changes(origin);
    // Asking about all three files also catches an origin that accepts too much, such as the old
    // version after an append.
    for (const FileIdentity& file : {kDict, kOther, kDictAfterAdd}) {
        EXPECT_EQ(origin.mayBeWrittenOver(file), row.writableOver == file) << "inode " << file.inode;
        EXPECT_EQ(origin.isCopyOf(file), row.copyOf == file) << "inode " << file.inode;
    }
    EXPECT_EQ(origin.file(), row.writableOver);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ListOriginRules,
    testing::Values(OriginRow{"nothingRead_noFile", [](ListOrigin&) {}, std::nullopt, std::nullopt},
                    OriginRow{"readWholeOnce_aCopy", [](ListOrigin& o) { o.read(kDict, Whole, true); }, kDict,
                              kDict},
                    OriginRow{"readWholeTwice_writableButNoCopy",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  // The list now holds each line twice: still only this file's
                                  // words, so it may be written back, but no longer one entry per
                                  // line.
                                  o.read(kDict, Whole, false);
                              },
                              kDict, std::nullopt},
                    OriginRow{"twoFiles_noFile",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  // Writing the mixed list over either file would put the other
                                  // one's words into it, so neither is allowed.
                                  o.read(kOther, Whole, false);
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"readCutShort_noFile", [](ListOrigin& o) { o.read(kDict, CutShort, true); },
                              std::nullopt, std::nullopt},
                    OriginRow{"wholeThenCutShort_noFile",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  o.read(kDict, CutShort, false);
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"cutShortThenWholeIntoTheSameList_noFile",
                              [](ListOrigin& o) {
                                  o.read(kDict, CutShort, true);
                                  // A whole read cannot make up for the partial one, because the
                                  // entries from the cut-short read are still in the list.
                                  o.read(kDict, Whole, false);
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"mixedThenEmptiedThenReadWhole_aCopy",
                              [](ListOrigin& o) {
                                  o.read(kOther, CutShort, true);
                                  o.diverged();
                                  // Starting the list again clears the mixed state; had this read
                                  // passed false, the earlier entries would still count.
                                  o.read(kDict, Whole, true);
                              },
                              kDict, kDict},
                    OriginRow{"diverged_noFile",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  o.diverged();
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"wordAppendedToTheCopy_aCopyOfTheNewVersion",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  // Takes the file before and after the append. The origin held
                                  // kDict, so it moves to the new version, and kDict itself is no
                                  // longer accepted.
                                  o.wordAppended(kDict, kDictAfterAdd);
                              },
                              kDictAfterAdd, kDictAfterAdd},
                    OriginRow{"wordAppendedToAnotherVersion_noFile",
                              [](ListOrigin& o) {
                                  o.read(kOther, Whole, true);
                                  // The version before the append is not the one the list came
                                  // from, so the list cannot be a copy of the result.
                                  o.wordAppended(kDict, kDictAfterAdd);
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"wordAppendedAfterASecondRead_noFile",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  o.read(kDict, Whole, false);
                                  // Being writable is not enough here: an append carries the
                                  // origin forward only from an exact copy.
                                  o.wordAppended(kDict, kDictAfterAdd);
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"wordAppendedToAFileNotSeenAfterwards_noFile",
                              [](ListOrigin& o) {
                                  o.read(kDict, Whole, true);
                                  // With no identity after the append there is nothing to compare
                                  // later, so the origin gives up its file.
                                  o.wordAppended(kDict, std::nullopt);
                              },
                              std::nullopt, std::nullopt},
                    OriginRow{"cutShortThenWrittenWhole_aCopyOfTheFileWritten",
                              [](ListOrigin& o) {
                                  o.read(kOther, CutShort, true);
                                  // Writing the whole list to a file makes them equal whatever was
                                  // read before, so even a cut-short read of another file no
                                  // longer matters.
                                  o.becameCopyOf(kDict);
                              },
                              kDict, kDict}),
    RowName{});

}  // namespace

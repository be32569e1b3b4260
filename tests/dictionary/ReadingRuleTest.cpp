/*
 * Pins how the bytes of a dictionary file turn into words: LF or CR LF ends a line, a CR elsewhere
 * is dropped, and a word keeps the first 25 bytes of its line. Each row is written to a file in a
 * folder of its own and read back by readAll, whose words must match the row's in number and
 * order. A separate test calls the steps of a DictionaryFile by hand and pins the code returned
 * when one comes out of order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DictionaryFile.h"
#include "FaultyFileSystem.h"
#include "NextWord.h"
#include "TempDir.h"

namespace {

using namespace std::string_literals;
using Words = std::vector<std::string>;

// Every read is cut to this many bytes, so that lines can be laid out across the boundaries between
// reads with a few bytes. The cases hold for any reader and any size of read.
constexpr std::size_t kReadBlock = 64;

// A line of `length` bytes with its CR LF, so that lines can be laid out up to a block boundary.
std::string filler(std::size_t lengthWithLineEnd) { return std::string(lengthWithLineEnd - 2, 'y') + "\r\n"; }

// The word a filler line yields: even the shortest one used, filler(54), holds 52 times y, well
// past the limit.
const std::string kFillerWord(kWordLimit, 'y');
// Thirty different bytes, so that a cut at the wrong place shows in the comparison; with a limit
// of 25, the digits and a to o remain.
const std::string kThirty = "0123456789abcdefghijklmnopqrst";
const std::string kThirtyCut = kThirty.substr(0, kWordLimit);

// кот, пёс
const std::string kCat = "\xEA\xEE\xF2";
const std::string kDog = "\xEF\xB8\xF1";

Words readAll(const std::string& path) {
    FaultyFileSystem cutReads;
    cutReads.limitReadsTo(kReadBlock);
    DictionaryFile file(path, cutReads);
    check(file.openForReading());
    Words words;
    // The view is copied into a string before the next call, so the words do not depend on how
    // long its bytes stay in place.
    for (std::string_view word; nextWord(file, word);) words.emplace_back(word);
    check(file.close());
    return words;
}

struct ReadingCase {
    std::string name;
    std::string bytes;
    Words words;
};

// Rows hold long lines: show their names, not their bytes.
[[maybe_unused]] void PrintTo(const ReadingCase& c, std::ostream* out) {
    *out << c.name << " (" << c.bytes.size() << " bytes)";
}

class ReadingRule : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingRule, yieldsWordsOfTheLines) {
    TempDir dir;
    dir.write("dict.txt", GetParam().bytes);
    CurrentFolder here(dir.path());
    EXPECT_EQ(readAll("dict.txt"), GetParam().words);
}

// The last rows lay lines across the 64-byte reads. filler(60) and abc with its CR fill the first
// read, so the LF opens the second; filler(62) leaves ab in the first and cdef in the second;
// after filler(54), ten of the thirty bytes fit, so the cut at 25 falls 15 bytes into the second.
// The row with a NUL needs the s suffix, since a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingRule,
    testing::Values(
        ReadingCase{"lfEndsLine", kCat + "\n" + kDog + "\n", {kCat, kDog}},
        ReadingCase{"crLfEndsLine", kCat + "\r\n" + kDog + "\r\n", {kCat, kDog}},
        ReadingCase{"mixedLineEnds", "a\nb\r\nc\n", {"a", "b", "c"}},
        ReadingCase{"loneCr_droppedAndLineGoesOn", "a\rb\r\nc\r\n", {"ab", "c"}},
        ReadingCase{"crBeforeCrLf_dropped", "a\r\r\nb\r\n", {"a", "b"}},
        ReadingCase{"loneCrAtFileEnd_dropped", "a\r\nb\r", {"a", "b"}},
        ReadingCase{"thirtyBytes_first25_nextLineRead", kThirty + "\r\nnext\r\n", {kThirtyCut, "next"}},
        ReadingCase{"thirtyBytesLfOnly_first25_nextLineRead", kThirty + "\nnext\n", {kThirtyCut, "next"}},
        ReadingCase{"exactly25Bytes_kept", kThirtyCut + "\r\nnext", {kThirtyCut, "next"}},
        ReadingCase{"emptyLines_areEmptyWords", "a\r\n\r\n\n\r\nb\r\n", {"a", "", "", "", "b"}},
        ReadingCase{"emptyLineThenLastLineWithoutEnd", kCat + "\r\n\r\n" + kDog, {kCat, "", kDog}},
        ReadingCase{"lastLineWithoutLineEnd_counts", "a\r\nb", {"a", "b"}},
        ReadingCase{"endsInLineEnd_noExtraEmptyWord", "a\r\nb\r\n", {"a", "b"}},
        ReadingCase{"emptyFile_noWords", "", {}}, ReadingCase{"onlyLineEnd_oneEmptyWord", "\r\n", {""}},
        ReadingCase{"nulAndSub_ordinaryBytes",
                    "a\0b\r\n\x1A\r\nc\x1Az\r\n\x1A"s,
                    {"a\0b"s, "\x1A", "c\x1Az", "\x1A"}},
        ReadingCase{"lineLongerThanBlock_first25_nextLineRead",
                    std::string(kReadBlock + 1000, 'x') + "\r\nnext\r\n",
                    {std::string(kWordLimit, 'x'), "next"}},
        ReadingCase{"lineOfSeveralBlocksWithoutEnd_oneWord",
                    std::string(3 * kReadBlock + 7, 'x'),
                    {std::string(kWordLimit, 'x')}},
        ReadingCase{
            "crLfStraddlesBlock", filler(kReadBlock - 4) + "abc\r\nnext", {kFillerWord, "abc", "next"}},
        ReadingCase{
            "wordStraddlesBlock", filler(kReadBlock - 2) + "abcdef\r\nnext", {kFillerWord, "abcdef", "next"}},
        ReadingCase{"cutStraddlesBlock",
                    filler(kReadBlock - 10) + kThirty + "\r\nnext",
                    {kFillerWord, kThirtyCut, "next"}},
        ReadingCase{"lineEndIsLastByteOfBlockAndFile_noExtraWord", filler(kReadBlock), {kFillerWord}},
        ReadingCase{"lineEndIsLastByteOfBlock_nextLineRead", filler(kReadBlock) + "z", {kFillerWord, "z"}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

TEST(FileSteps, stepsOutOfOrder_giveLibraryCodes) {
    TempDir dir;
    dir.write("dict.txt", "a\r\n");
    CurrentFolder here(dir.path());
    DictionaryFile file("dict.txt", FileSystem::system());
    EXPECT_EQ(file.close(), kFileNotOpen);

    ASSERT_EQ(file.openForReading(), IoResult{});
    std::string_view word;
    // The file holds one line, so this read takes the only word and the next one meets the end.
    ASSERT_EQ(file.readWord(word), IoResult{});
    EXPECT_EQ(file.readWord(word), kReadBeyondEnd);
    EXPECT_EQ(file.close(), IoResult{});
    // A close ends the open state, so a second one is answered like the close before the open.
    EXPECT_EQ(file.close(), kFileNotOpen);
    bool end = false;
    EXPECT_EQ(file.atEnd(end), kFileNotOpen);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/EInOutError.h"
#include "commands/SlicedScan.h"
#include "files/BlockSize.h"
#include "files/FileScan.h"
#include "files/LineCursor.h"
#include "support/MemoryWindowState.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/ServedFileSystem.h"
#include "support/SlicedReading.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"

namespace {

using namespace std::string_literals;
using Words = std::vector<std::string>;

const std::string kThirty = "0123456789abcdefghijklmnopqrst";
const std::string kThirtyCut = kThirty.substr(0, kWordLimit);

// кот, пёс
const std::string kCat = "кот"_cp1251;
const std::string kDog = "пёс"_cp1251;

// The two ways through a file: a scan's walk through every word, and Open, which reads the file into
// the list's own bytes and lists the words sorted. Both walk the lines in one reader; they differ in
// where the bytes go.
Words readEachWord(FileSystem& fileSystem) {
    const DictionaryFile file{fileSystem, "dict.txt"};
    FileScan scan(file);
    check(scan.open());
    Words words;
    check(scan.readEachWord([&](std::string_view word) { words.emplace_back(word); }));
    (void)check(scan.finish());
    return words;
}

// The third way: a scan's search for one word, as Add looks for the word it adds.
bool findsWord(FileSystem& fileSystem, const std::string& word) {
    const DictionaryFile file{fileSystem, "dict.txt"};
    FileScan scan(file);
    check(scan.open());
    const bool found = check(scan.findWord(word));
    (void)check(scan.finish());
    return found;
}

bool holds(const Words& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

Words readByOpen(FileSystem& fileSystem) {
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, fileSystem);
    return window.entries();
}

struct ReadingCase {
    std::string name;
    std::string bytes;
    Words words;
};

[[maybe_unused]] void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

// Each case is read with every read cut short at a few sizes, so that every line end, CR and cut
// lands on a read's boundary somewhere; 0 stands for reads as large as the reader asks.
struct ReadingRow {
    ReadingCase reading;
    std::size_t chunk;
    std::string name;
};

[[maybe_unused]] void PrintTo(const ReadingRow& row, std::ostream* out) { *out << row.name; }

class ReadingRule : public testing::TestWithParam<ReadingRow> {};

TEST_P(ReadingRule, yieldsWordsOfTheLines) {
    const ReadingCase& c = GetParam().reading;
    const std::size_t chunk = GetParam().chunk;
    const auto served = [&] {
        return ServedFileSystem::of("dict.txt", c.bytes, chunk == 0 ? c.bytes.size() + 1 : chunk);
    };
    ServedFileSystem scanned = served();
    EXPECT_EQ(readEachWord(scanned), c.words) << "scanned";
    Words sorted = c.words;
    std::sort(sorted.begin(), sorted.end(), referenceLess);
    ServedFileSystem opened = served();
    EXPECT_EQ(readByOpen(opened), sorted) << "opened";
    // Each word is found, and neither a word one byte longer nor one byte shorter unless it is one.
    for (const std::string& word : c.words) {
        for (const std::string& probe :
             {word, (word + "x").substr(0, kWordLimit), word.substr(0, word.size() - 1)}) {
            ServedFileSystem searched = served();
            EXPECT_EQ(findsWord(searched, probe), holds(c.words, probe)) << "searched for \"" << probe << '"';
        }
    }
}

std::string repeated(const std::string& bytes, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) all += bytes;
    return all;
}

Words linesOf(const Words& before, const Words& middle, const Words& after) {
    Words all = before;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), after.begin(), after.end());
    return all;
}

// After a first line, a last line of `crs` CRs alone, with its line end or without: the empty word,
// however long, except that no bytes at all after the last line end are no line.
ReadingCase lineOfCrs(std::size_t crs, bool lineEnd) {
    Words words = {"a"};
    if (crs > 0 || lineEnd) words.emplace_back();
    return {"lineOf" + std::to_string(crs) + "Crs" + (lineEnd ? "_withLineEnd" : "_withoutLineEnd"),
            "a\n" + std::string(crs, '\r') + (lineEnd ? "\n" : ""), words};
}

const ReadingCase kReadingCases[] = {
    {"lfEndsLine", kCat + "\n" + kDog + "\n", {kCat, kDog}},
    {"crLfEndsLine", kCat + "\r\n" + kDog + "\r\n", {kCat, kDog}},
    {"mixedLineEnds", "a\nb\r\nc\n", {"a", "b", "c"}},
    {"loneCr_droppedAndLineGoesOn", "a\rb\r\nc\r\n", {"ab", "c"}},
    {"crBeforeCrLf_dropped", "a\r\r\nb\r\n", {"a", "b"}},
    {"loneCrAtFileEnd_dropped", "a\r\nb\r", {"a", "b"}},
    {"loneCrsInKeptBytes_droppedThen25Kept",
     "\r" + kThirty.substr(0, 10) + "\r\r" + kThirty.substr(10) + "\r\nz",
     {kThirtyCut, "z"}},
    {"thirtyBytes_first25_nextLineRead", kThirty + "\r\nnext\r\n", {kThirtyCut, "next"}},
    {"thirtyBytesLfOnly_first25_nextLineRead", kThirty + "\nnext\n", {kThirtyCut, "next"}},
    {"exactly25Bytes_kept", kThirtyCut + "\r\nnext", {kThirtyCut, "next"}},
    {"emptyLines_areEmptyWords", "a\r\n\r\n\n\r\nb\r\n", {"a", "", "", "", "b"}},
    {"emptyLineThenLastLineWithoutEnd", kCat + "\r\n\r\n" + kDog, {kCat, "", kDog}},
    {"lastLineWithoutLineEnd_counts", "a\r\nb", {"a", "b"}},
    {"endsInLineEnd_noExtraEmptyWord", "a\r\nb\r\n", {"a", "b"}},
    {"emptyFile_noWords", "", {}},
    {"onlyLineEnd_oneEmptyWord", "\r\n", {""}},
    {"nulAndSub_ordinaryBytes", "a\0b\r\n\x1A\r\nc\x1Az\r\n\x1A"s, {"a\0b"s, "\x1A", "c\x1Az", "\x1A"}},
    // Lines long enough that the reader gives up their tails while they are still being read.
    {"longLine_first25_nextLineRead",
     std::string(300, 'x') + "\r\nnext\r\n",
     {std::string(kWordLimit, 'x'), "next"}},
    {"longLineWithoutEnd_oneWord", std::string(500, 'x'), {std::string(kWordLimit, 'x')}},
    {"longRunOfCrs_thenTheWord",
     std::string(300, '\r') + "ab" + std::string(300, '\r') + "c\r\nz",
     {"abc", "z"}},
    {"longLineEndingInCrAtAReadsEnd_crDropped", std::string(200, 'x') + "\r", {std::string(kWordLimit, 'x')}},
    {"longLineThenLastLineWithoutEnd_first25_lastRead",
     std::string(300, 'x') + "\r\nnext",
     {std::string(kWordLimit, 'x'), "next"}},
    // The reader looks at 64 bytes at a time from the first line's start: here the CR is the last of
    // the first 64, and only the byte after it tells a lone CR, dropped, from one that ends its line.
    {"loneCrLastOfSixtyFourBytes_dropped", repeated("x\n", 30) + "abc\rd\n" + repeated("y\n", 40),
     linesOf(Words(30, "x"), {"abcd"}, Words(40, "y"))},
    {"crLfAcrossSixtyFourBytes_endsLine", repeated("x\n", 30) + "abc\r\nd\n" + repeated("y\n", 40),
     linesOf(Words(30, "x"), {"abc", "d"}, Words(40, "y"))},
    lineOfCrs(0, false),
    lineOfCrs(0, true),
    lineOfCrs(1, false),
    lineOfCrs(1, true),
    lineOfCrs(100, false),
    lineOfCrs(100, true),
    lineOfCrs(101, false),
    lineOfCrs(101, true),
    lineOfCrs(5000, false),
    lineOfCrs(5000, true),
};

const std::vector<ReadingRow> kReadingRows = crossed<ReadingRow>(
    kReadingCases, std::vector<std::size_t>{0, 1, 3, 7}, [](const ReadingCase& reading, std::size_t chunk) {
        return ReadingRow{
            reading, chunk,
            reading.name + (chunk == 0 ? std::string("_wholeReads") : "_readsOf" + std::to_string(chunk))};
    });

INSTANTIATE_TEST_SUITE_P(Lines, ReadingRule, testing::ValuesIn(kReadingRows), RowName{});

// Open reads a large file in slices on several threads, each slice's lines walked apart and the lines
// across slices joined afterwards, and Add searches one so, each line judged where it starts. Here
// every file is read so, in slices of a few bytes, so that every line end, CR and cut lands on a
// slice's edge somewhere, and a line spans many slices.
class InSlices {
  public:
    // Two threads race the slices as well as more would; each read and search starts its own.
    InSlices(const std::string& bytes, std::size_t sliceBytes)
        : empty_(bytes.empty()), sliced_(sliceBytes, 2) {
        dir_.write("dict.txt", bytes);
    }

    [[nodiscard]] Words opened() { return readByOpen(FileSystem::system()); }
    [[nodiscard]] bool finds(const std::string& word) {
        const DictionaryFile file{FileSystem::system(), "dict.txt"};
        FileScan scan(file);
        check(scan.open());
        const std::optional<bool> found = findWordInSlices(scan, word);
        (void)check(scan.finish());
        // An empty file has no slice, and nothing to search.
        EXPECT_EQ(found.has_value(), !empty_) << "searched in slices, or not";
        return found.value_or(false);
    }

  private:
    TempDir dir_;
    CurrentFolder here_{dir_.path()};
    const bool empty_;
    const SlicedReading sliced_;
};

// A word of the lines, one byte longer and one shorter, and none at all.
Words probesOf(const Words& words) {
    Words probes = {""};
    for (const std::string& word : words) {
        probes.push_back(word);
        probes.push_back((word + "x").substr(0, kWordLimit));
        probes.push_back(word.substr(0, word.size() - 1));
    }
    return probes;
}

class ReadingRuleInSlices : public testing::TestWithParam<ReadingRow> {};

TEST_P(ReadingRuleInSlices, listsAndFindsTheWordsOfTheLines) {
    const ReadingCase& c = GetParam().reading;
    Words sorted = c.words;
    std::sort(sorted.begin(), sorted.end(), referenceLess);
    InSlices file(c.bytes, GetParam().chunk);
    EXPECT_EQ(file.opened(), sorted);
    for (const std::string& probe : probesOf(c.words))
        EXPECT_EQ(file.finds(probe), holds(c.words, probe)) << "searched for \"" << probe << '"';
}

const std::vector<ReadingRow> kSlicedRows = crossed<ReadingRow>(
    kReadingCases, std::vector<std::size_t>{1, 2, 3, 7, 64},
    [](const ReadingCase& reading, std::size_t slice) {
        return ReadingRow{reading, slice, reading.name + "_slicesOf" + std::to_string(slice)};
    });

INSTANTIATE_TEST_SUITE_P(Lines, ReadingRuleInSlices, testing::ValuesIn(kSlicedRows), RowName{});

// Lines of every kind at random, many to a slice and across slices' edges, as the reference reads and
// searches them.
TEST(ReadingRuleInSlicesAtRandom, randomLines_listedAsTheReferenceReadsThem) {
    std::mt19937 random(34);
    const std::string kBytes = "ab\xE0\r\n\n\n";
    std::uniform_int_distribution<std::size_t> pick(0, kBytes.size() - 1);
    std::uniform_int_distribution<std::size_t> longRun(0, 60);
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        while (bytes.size() < 3000) {
            // Now and then a run of one byte, for words past the limit and runs of CRs.
            const char byte = kBytes[pick(random)];
            bytes.append(pick(random) == 0 ? longRun(random) : 1, byte);
        }
        const Words words = referenceWords(bytes);
        // The first words of the lines, and what is one byte off them.
        const Words probes =
            probesOf(Words(words.begin(), words.begin() + std::min<std::ptrdiff_t>(std::ssize(words), 20)));
        for (const std::size_t slice : {std::size_t{1}, std::size_t{5}, std::size_t{97}, std::size_t{700}}) {
            InSlices file(bytes, slice);
            ASSERT_EQ(file.opened(), referenceListed(bytes))
                << "round " << round << ", slices of " << slice << ": " << testing::PrintToString(bytes);
            for (const std::string& probe : probes)
                ASSERT_EQ(file.finds(probe), holds(words, probe))
                    << "round " << round << ", slices of " << slice << ", searched for \"" << probe << '"';
        }
    }
}

// The rows above never fill the reader's block; a real file of several megabytes does, over and over,
// and its line of a megabyte outlasts several blocks.
TEST(ReadingRuleOnDisk, manyLinesAcrossManyReads_followTheRule) {
    std::string bytes;
    for (int i = 0; bytes.size() < std::size_t{3} * 1024 * 1024; ++i) {
        bytes += std::string(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
        bytes += i % 5 == 0 ? "\n" : i % 7 == 0 ? "\r\r\n" : "\r\n";
        if (i == 1000) bytes += std::string(std::size_t{1} << 20, 'x') + "\r\n";
    }
    TempDir dir;
    dir.write("dict.txt", bytes);
    CurrentFolder here(dir.path());
    EXPECT_EQ(readEachWord(FileSystem::system()), referenceWords(bytes));
    EXPECT_EQ(readByOpen(FileSystem::system()), referenceListed(bytes));
}

// The search looks at sixty-four bytes at a time and compares only lines that start with the word's
// first byte and have a line end where the word's would be. Here the word's line lies at every place
// against those bytes and against a block's end, with every way its line can end or be spoiled, and
// the search says what the reference reader's words say.
TEST(FindWord, lineAtEveryPlace_foundExactlyWhenItIsAWord) {
    const std::string kLong(kWordLimit, '\xE0');
    const std::vector<std::string> kWords = {kCat, "a", kLong};
    // Lone CRs are dropped: after the word, before its line end or before z, and inside it.
    const auto linesOf = [](const std::string& word) {
        const std::string allButLast = word.substr(0, word.size() - 1);
        return std::vector<std::string>{
            word + "\n",
            word + "\r\n",
            word + "\r\r\n",
            word + "\rz\r\n",
            allButLast + "\r" + word.back() + "\r\n",
            word + "z\r\n",
            "z" + word + "\r\n",
            allButLast + "\r\n",
            // The last line, without an end.
            word,
            word + "\r",
        };
    };
    std::string after;
    for (int i = 0; i < 40; ++i) after += "y\r\n";
    for (const std::string& word : kWords) {
        for (const std::string& line : linesOf(word)) {
            const bool last = line.back() != '\n';
            for (std::size_t place = 0; place <= 140; ++place) {
                // One line before it, of the length that puts the word's line at `place`.
                const std::string before = place == 0 ? "" : std::string(place - 1, 'q') + "\n";
                const std::string bytes = before + line + (last ? "" : after);
                for (const std::size_t chunk : {bytes.size() + 1, std::size_t{100}}) {
                    ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, chunk);
                    ASSERT_EQ(findsWord(served, word), holds(referenceWords(bytes), word))
                        << "word of " << word.size() << " bytes at " << place << " in reads of " << chunk
                        << ", its line " << testing::PrintToString(line);
                }
            }
        }
    }
}

// The search reads no byte past those held. Here they end, in a buffer of just their size, which the
// sanitizers watch, in a line like the word's whose CR may yet be followed by its LF, at every place
// against the sixty-four bytes; at the file's end, that CR is dropped.
TEST(FindWord, readsNoBytePastThoseHeld) {
    for (std::size_t place = 0; place <= 140; ++place) {
        std::string file = place == 0 ? "" : std::string(place - 1, 'q') + "\n";
        file += kCat + "\r";
        for (const bool fileEnd : {false, true}) {
            std::vector<char> held(file.begin(), file.end());
            LineCursor lines;
            lines.arrived(held.data(), held.size(), fileEnd);
            EXPECT_EQ(lines.findWord(held.data(), kCat), fileEnd) << "at " << place;
        }
    }
}

// A file read in blocks: the word's line, anywhere across a block's end, is found.
TEST(FindWord, lineAcrossTheEndOfABlock_found) {
    std::string lines;
    while (lines.size() < kBlockSize + 100) lines += kDog + "\r\n";
    for (std::size_t place = kBlockSize - 2 * kWordLimit; place <= kBlockSize + 2; ++place) {
        std::string bytes = lines.substr(0, place);
        bytes += "\n" + kCat + "\r\n";
        bytes += lines;
        ServedFileSystem served = ServedFileSystem::of("dict.txt", bytes, bytes.size() + 1);
        EXPECT_TRUE(findsWord(served, kCat)) << "at " << place;
    }
}

// A scan read to its end reads no more, and one opened again reads from the start.
TEST(FileScanSteps, readToTheEnd_readsNoMoreUntilOpenedAgain) {
    TempDir dir;
    dir.write("dict.txt", "a\r\n");
    CurrentFolder here(dir.path());
    const DictionaryFile file{FileSystem::system(), "dict.txt"};
    FileScan scan(file);
    const auto wordsRead = [&] {
        Words words;
        check(scan.readEachWord([&](std::string_view word) { words.emplace_back(word); }));
        return words;
    };
    check(scan.open());
    EXPECT_EQ(wordsRead(), Words{"a"});
    EXPECT_EQ(wordsRead(), Words{});
    EXPECT_TRUE(check(scan.finish()).oneVersion);
    check(scan.open());
    EXPECT_EQ(wordsRead(), Words{"a"});
}

}  // namespace

// Files the program did not write: whatever bytes they hold, Open lists what the reading rule says,
// Add changes nothing but its own line, and memory stays bounded however long a line is.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "Commands.h"
#include "DictionaryFile.h"
#include "DictionaryFolder.h"
#include "MemoryWindowState.h"
#include "ReferenceReader.h"
#include "ServedFileSystem.h"
#include "WritingScenarios.h"

namespace {

using namespace std::string_literals;

struct BadFile {
    std::string_view name;
    std::string bytes;
};

// LF (10) comes before CR (13) in each round, so no CR LF pair occurs, and bytes 11 of the first
// round to 9 of the second form a run of 255 between the two LFs.
std::string everyByte() {
    std::string bytes;
    for (int round = 0; round < 2; ++round) {
        for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    }
    return bytes;
}

// Bytes no editor writes, from a fixed generator so that a failure repeats.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    // The shifts and XORs map zero to zero, so the starting state must not be 0 or every byte
    // would be 0.
    std::uint32_t state = 2463534242U;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

// The s suffix keeps the NUL bytes that a plain literal would end at. In lineEndAcrossReadBlocks
// the CR is at offset 262143 and the LF at 262144, so blocks that end at 256 KiB split the pair.
const BadFile kBadFiles[] = {
    {"everyByteTwice", everyByte()},
    {"noise", noise(300 * 1024)},
    {"nulBytes", "\xE0\0\xE1\r\n\0\r\n\0\0\0"s},
    {"onlyLineEnds", "\r\n\n\r\n\n"s},
    {"onlyCarriageReturns", "\r\r\r"s},
    {"carriageReturnWithoutLineFeed", "\xEA\r\xEE\xF2\r\r\n\xEF\xB8\xF1\r"s},
    {"endOfFileMarker", "\xE0\x1A\r\n\x1A"s},
    {"lineEndAcrossReadBlocks", std::string(256 * 1024 - 1, 'a') + "\r\n\xE1\r\n"},
    {"longLinesMixedWithShort", std::string(100, 'b') + "\r\n\xE0\n" + std::string(30, 'c')},
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

class BadFiles : public ::testing::TestWithParam<BadFile>, protected DictionaryFolder {
  protected:
    BadFiles() { dir.write("dict.txt", GetParam().bytes); }
};

TEST_P(BadFiles, openListsWhatTheReadingRuleYields) {
    openDictionary(window, FileSystem::system());
    EXPECT_EQ(window.entries(), referenceListed(GetParam().bytes));
    EXPECT_TRUE(window.warnings.empty());
}

TEST_P(BadFiles, addChangesNothingButItsOwnLine) {
    window.typed = "\xEC\xE8\xF0";
    // No Open comes first: Add itself has to read the file and fill the list that is checked
    // below.
    addWord(window, FileSystem::system());
    EXPECT_EQ(dir.read("dict.txt"), referenceAppended(GetParam().bytes, *window.typed));
    EXPECT_EQ(window.entries(), referenceListed(referenceAppended(GetParam().bytes, *window.typed)));
}

TEST_P(BadFiles, deleteWritesTheListedWords) {
    openDictionary(window, FileSystem::system());
    deleteSelectedWord(window, FileSystem::system());
    std::string expected;
    // Each word gets CR LF whatever ended its line before, so a last word without a line end gains
    // one.
    for (const std::string& word : referenceListed(GetParam().bytes)) expected += word + "\r\n";
    EXPECT_EQ(dir.read("dict.txt"), expected);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dict.txt"});
}

INSTANTIATE_TEST_SUITE_P(Reading, BadFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The peak resident memory of this process in bytes since the last reset, or 0 where the system
// does not report it.
std::size_t peakResident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // For a line such as "VmHWM:  2048 kB", substr(6) drops the label, stoul skips the blanks
        // and stops before kB, and 2048 * 1024 gives 2097152 bytes.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

// Writing 5 to clear_refs makes Linux set the peak back to the current resident size.
bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Without the flush the write would wait for the destructor, after the result was taken, and a
    // refusal by the kernel would go unnoticed.
    clear.flush();
    return static_cast<bool>(clear);
}

TEST(HugeLine, hundredMegabytesWithoutLineEnd_yieldOneWordInBoundedMemory) {
    constexpr std::uint64_t kSize = 100 * 1024 * 1024;
    // Generated, not stored: 100 MB of а with "\r\nб" at the very end.
    constexpr std::string_view kTail = "\r\n\xE1";
    ServedFileSystem served(
        "dict.txt", kSize,
        [&](std::uint64_t offset, char* bytes, std::size_t size) -> std::size_t {
            if (offset >= kSize) return 0;
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSize - offset));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t at = offset + i;
                bytes[i] = at < kSize - kTail.size() ? '\xE0' : kTail[at - (kSize - kTail.size())];
            }
            return count;
        },
        64 * 1024);
    // The reset comes before the starting value is taken: a higher peak left by an earlier test
    // would hide this reader's growth.
    if (!resetPeakResident() || peakResident() == 0)
        GTEST_SKIP() << "the system reports no peak resident memory";
    const std::size_t start = peakResident();
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, served);
    const std::size_t growth = peakResident() - start;
    EXPECT_EQ(window.entries(), (std::vector<std::string>{std::string(kWordLimit, '\xE0'), "\xE1"}));
    EXPECT_LT(growth, 16U * 1024 * 1024) << "the reader held the line";
}

// Lines far longer than their words: the words are kept, their lines' tails given up as they come.
TEST(LongLines, hundredMegabytesOfLongLines_keepOnlyTheirWords) {
    constexpr std::uint64_t kLine = 1000;
    constexpr std::uint64_t kLines = 100 * 1000;
    // Line n is its number's last digit, repeated, then CR LF.
    ServedFileSystem served(
        "dict.txt", kLine * kLines,
        [&](std::uint64_t offset, char* bytes, std::size_t size) -> std::size_t {
            // Clamping offset to the total makes count 0 at or past the end, where the unsigned
            // subtraction would otherwise wrap.
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(size, kLine * kLines - std::min(offset, kLine * kLines)));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t at = (offset + i) % kLine;
                bytes[i] = at == kLine - 2   ? '\r'
                           : at == kLine - 1 ? '\n'
                                             : static_cast<char>('0' + (offset + i) / kLine % 10);
            }
            return count;
        },
        64 * 1024);
    if (!resetPeakResident() || peakResident() == 0)
        GTEST_SKIP() << "the system reports no peak resident memory";
    const std::size_t start = peakResident();
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, served);
    const std::size_t growth = peakResident() - start;
    // Stops the test on a mismatch, because the at calls below need these entries. Only ten
    // different words occur, so the count also shows that duplicates are kept.
    ASSERT_EQ(window.list.count(), kLines);
    EXPECT_EQ(window.list.at(0), std::string(kWordLimit, '0'));
    EXPECT_EQ(window.list.at(kLines - 1), std::string(kWordLimit, '9'));
    EXPECT_LT(growth, 24U * 1024 * 1024) << "the reader held the lines' tails";
}

// A file that another program grows or cuts while the reader is in it: the words are those of the
// bytes that the reads returned, whatever they were.
struct Change {
    std::string_view name;
    std::size_t newSize;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class ChangingFile : public ::testing::TestWithParam<Change> {};

TEST_P(ChangingFile, wordsAreThoseOfTheBytesRead) {
    std::string content;
    // Every third line, from 0 on, ends in LF alone and the others in CR LF, so the file mixes
    // both line ends.
    for (int i = 0; content.size() < 200 * 1024; ++i) content += std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    const std::size_t opened = content.size();
    std::string served;
    int reads = 0;
    ServedFileSystem fileSystem(
        "dict.txt", opened,
        [&](std::uint64_t offset, char* bytes, std::size_t size) -> std::size_t {
            // The content changes once, before the second read copies anything. After a first read
            // of 64 KiB, a cut to 50 KiB leaves the second read nothing, while 150 KiB leaves it
            // bytes still to come.
            if (++reads == 2) content.resize(GetParam().newSize, 'z');
            if (offset >= content.size()) return 0;
            const std::size_t count = std::min<std::size_t>(size, content.size() - offset);
            std::memcpy(bytes, content.data() + offset, count);
            // Records the bytes as handed out, so the comparison below holds only while the reader
            // asks for each byte once and in order.
            served.append(bytes, count);
            return count;
        },
        64 * 1024);
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, fileSystem);
    EXPECT_GE(reads, 2) << "the change came after the last read";
    EXPECT_EQ(window.entries(), referenceListed(served));
}

INSTANTIATE_TEST_SUITE_P(Reading, ChangingFile,
                         ::testing::Values(Change{"grows", 300 * 1024},
                                           Change{"shrinksBehindReader", 50 * 1024},
                                           Change{"shrinksAheadOfReader", 150 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Open reads a large file in slices on several threads, and Add searches one so; here every file is
// read so, in slices of a few hundred bytes. What Open lists must be what a read in order lists: a
// read that fails keeps the words of the lines before the first byte it could not read, a file that
// grows is read to its new end and one that shrinks to where it ends, and a stop in any step leaves
// the list as it was, or, for a reload, holds the words of the lines read before it. Add's search
// reads the whole file, however it grows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/Commands.h"
#include "commands/ListReload.h"
#include "commands/Warnings.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/SlicedReading.h"

namespace {

using Words = std::vector<std::string>;

constexpr std::size_t kSlice = 300;

// A few thousand lines of words of every length up to the limit and past it, some with lone CRs.
std::string manyLines() {
    std::string bytes;
    for (int i = 0; bytes.size() < 20 * kSlice; ++i) {
        bytes += std::string(static_cast<std::size_t>(i % 31), static_cast<char>('\xE0' + i % 32));
        bytes += i % 13 == 0 ? "\r" : "";
        bytes += std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
    }
    return bytes;
}

// The words that a read in order lists of the lines of `bytes` that end before byte `end`.
Words listedBefore(const std::string& bytes, std::size_t end) {
    const std::size_t lastLineEnd = end == 0 ? std::string::npos : bytes.rfind('\n', end - 1);
    return referenceListed(lastLineEnd == std::string::npos ? "" : bytes.substr(0, lastLineEnd + 1));
}

// The words of the first `count` lines of `bytes`, in list order.
Words firstListed(const std::string& bytes, std::size_t count) {
    Words words = referenceWords(bytes);
    words.resize(count);
    std::sort(words.begin(), words.end(), referenceLess);
    return words;
}

// Fails with EIO every read that reaches byte `from` of the file or past it, on whatever thread: the
// reads come from several threads at once, which the journal of calls cannot take.
class ReadsFailFrom final : public FaultyFileSystem {
  public:
    explicit ReadsFailFrom(std::size_t from) : from_(from) {}

    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        if (static_cast<std::size_t>(offset) + size > from_) {
            errno = EIO;
            return -1;
        }
        return FileSystem::system().pread(fd, buffer, size, offset);
    }

  private:
    std::size_t from_;
};

// Changes the dictionary once each open has taken its size, before any byte is read, as another
// program writing it would.
class ChangedWhileRead final : public FaultyFileSystem {
  public:
    explicit ChangedWhileRead(std::function<void()> change) : change_(std::move(change)) {}

    int open(const char* path, int flags, mode_t mode) override {
        changed_ = false;
        return FaultyFileSystem::open(path, flags, mode);
    }
    int fstat(int fd, struct stat* status) override {
        const int result = FaultyFileSystem::fstat(fd, status);
        if (!changed_) change_();
        changed_ = true;
        return result;
    }
    // Reads come from several threads at once, which the journal of calls cannot take.
    ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) override {
        return FileSystem::system().pread(fd, buffer, size, offset);
    }

  private:
    std::function<void()> change_;
    bool changed_ = false;
};

class SlicedReadTest : public testing::Test, protected DictionaryFolder {
  protected:
    const SlicedReading sliced{kSlice};
    const std::string bytes = manyLines();
};

TEST_F(SlicedReadTest, failedRead_keepsTheLinesBeforeTheFirstByteNotRead) {
    dir.write("dict.txt", bytes);
    for (const std::size_t failing : {std::size_t{0}, kSlice / 2, kSlice, 7 * kSlice + 1, bytes.size() - 1}) {
        SCOPED_TRACE(failing);
        window.list.clear();
        ReadsFailFrom fileSystem(failing);
        EXPECT_EQ(raisedBy([&] { openDictionary(window, fileSystem); }), "I/O error 5");
        // Each slice is read in one call, so the read that fails starts its slice.
        EXPECT_EQ(window.entries(), listedBefore(bytes, failing / kSlice * kSlice));
        EXPECT_EQ(window.origin.file(), std::nullopt);
    }
}

TEST_F(SlicedReadTest, fileGrowingWhileRead_isReadToItsNewEnd) {
    dir.write("dict.txt", bytes);
    ChangedWhileRead fileSystem([&] { std::ofstream(dir.file("dict.txt"), std::ios::app) << "\xE3\r\nz"; });

    // Every read saw the file grow, so none is of one version; the last read all of it.
    EXPECT_EQ(raisedBy([&] { openDictionary(window, fileSystem); }), "File was changed by another program");
    EXPECT_EQ(window.entries(), referenceListed(dir.read("dict.txt")));
    EXPECT_EQ(window.origin.file(), std::nullopt);
}

// Add searches the file for its word in slices too, to the end even once the word is found.
TEST_F(SlicedReadTest, addSearch_failedReadAnywhere_isTold_andAppendsNothing) {
    dir.write("dict.txt", bytes);
    window.typed = referenceWords(bytes).front();
    ReadsFailFrom fileSystem(bytes.size() - 1);

    EXPECT_EQ(raisedBy([&] { addWord(window, fileSystem); }), "I/O error 5");

    EXPECT_EQ(dir.read("dict.txt"), bytes);
}

TEST_F(SlicedReadTest, addSearch_findsAWordThatCameWhileTheFileWasRead) {
    dir.write("dict.txt", bytes);
    // Once only, so that the reload after the warning reads the file settled.
    bool appended = false;
    ChangedWhileRead fileSystem([&] {
        if (!std::exchange(appended, true)) std::ofstream(dir.file("dict.txt"), std::ios::app) << "\xE3\r\n";
    });
    window.typed = "\xE3";

    addWord(window, fileSystem);

    EXPECT_EQ(window.warnings, Words{std::string(warning::kWordPresent)});
    EXPECT_EQ(dir.read("dict.txt"), bytes + "\xE3\r\n");
}

TEST_F(SlicedReadTest, fileShrinkingWhileRead_isReadToWhereItEnds) {
    dir.write("dict.txt", bytes);
    ChangedWhileRead fileSystem([&] {
        const auto size = std::filesystem::file_size(dir.file("dict.txt"));
        std::filesystem::resize_file(dir.file("dict.txt"), size - kSlice - 5);
    });

    EXPECT_EQ(raisedBy([&] { openDictionary(window, fileSystem); }), "File was changed by another program");
    EXPECT_EQ(window.entries(), referenceListed(dir.read("dict.txt")));
    EXPECT_EQ(window.origin.file(), std::nullopt);
}

// Where a test's user presses Cancel: at a report of bytes read or of words put in order, counting
// from 1. Each step of the read tells as it begins, however soon it ends: the read of the slices, the
// read of what the file holds past its size, then the filling of the entries and their sort.
struct Stop {
    std::size_t atBytes = 0;
    std::size_t atSorting = 0;
};

const Stop kStops[] = {{1, 0}, {2, 0}, {0, 1}, {0, 2}};

// Stopped in any step, Open leaves the list as it was.
TEST_F(SlicedReadTest, openStoppedInAnyStep_leavesTheListAsItWas) {
    dir.write("dict.txt", bytes);
    dir.write("other.txt", "\xE3\r\n");
    for (const Stop stop : kStops) {
        SCOPED_TRACE(testing::Message() << stop.atBytes << " " << stop.atSorting);
        window.name = "other";
        window.list.clear();
        openDictionary(window, FileSystem::system());
        window.progressed = {};
        window.progressed.cancelAt = stop.atBytes;
        window.progressed.cancelAtSorting = stop.atSorting;
        window.name = "dict";

        EXPECT_THROW(openDictionary(window, FileSystem::system()), CommandCancelled);

        EXPECT_EQ(window.entries(), Words{"\xE3"});
        EXPECT_EQ(window.origin.file(), dir.identity("other.txt"));
    }
}

// A reload stopped while the file is read lists the words of the lines read before; stopped once all
// is read, every word.
TEST_F(SlicedReadTest, reloadStoppedInAnyStep_listsTheLinesReadBefore) {
    dir.write("dict.txt", bytes);
    const std::size_t lines = referenceWords(bytes).size();
    for (const Stop stop : kStops) {
        SCOPED_TRACE(testing::Message() << stop.atBytes << " " << stop.atSorting);
        window.progressed = {};
        window.progressed.cancelAt = stop.atBytes;
        window.progressed.cancelAtSorting = stop.atSorting;

        EXPECT_THROW(reloadWordList(window, FileSystem::system()), CommandCancelled);

        const std::size_t listed = window.list.count();
        EXPECT_EQ(window.entries(), firstListed(bytes, listed));
        EXPECT_EQ(window.origin.file(), std::nullopt);
        if (stop.atSorting > 0) {
            EXPECT_EQ(listed, lines);
        }
    }
}

}  // namespace

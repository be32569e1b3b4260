#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "commands/Commands.h"
#include "files/BlockSize.h"
#include "files/IoError.h"
#include "support/DictionaryFolder.h"
#include "support/RaisedBy.h"
#include "support/RowName.h"
#include "support/ServedFileSystem.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kNoEnd = UINT64_MAX;

// The text of the I/O failure that Open raised, or none when it read the file whole.
std::optional<std::string> openFailure(MemoryWindowState& window, FileSystem& fileSystem) {
    return raisedBy([&] { openDictionary(window, fileSystem); });
}

// A file that says it holds `size` bytes and gives `given`: lines of 99 letters and LF.
struct Growth {
    const char* name;
    std::uint64_t size;
    std::uint64_t given;
    bool endless;
};

void PrintTo(const Growth& row, std::ostream* out) { *out << row.name; }

class GrowingFile : public testing::TestWithParam<Growth> {};

// A read may pass the size seen at open by as much again and 64 MiB; past that, the file is taken to
// have no end, and the read fails with the words read so far listed, as any read failure leaves them.
TEST_P(GrowingFile, readsWholeUpToTheAllowanceAndFailsPastIt) {
    const Growth row = GetParam();
    ServedFileSystem served(
        "dict.txt", row.size,
        [&](std::uint64_t offset, char* bytes, std::size_t size) -> std::size_t {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, row.given - offset));
            for (std::size_t i = 0; i < count; ++i) bytes[i] = (offset + i) % 100 == 99 ? '\n' : 'x';
            return count;
        },
        kBlockSize);
    MemoryWindowState window;
    window.name = "dict";

    const std::optional<std::string> failure = openFailure(window, served);

    EXPECT_EQ(failure, row.endless ? std::optional<std::string>("File grows without end") : std::nullopt);
    EXPECT_GT(window.list.count(), 0U);
    EXPECT_EQ(window.origin.file().has_value(), !row.endless);
}

INSTANTIATE_TEST_SUITE_P(Reading, GrowingFile,
                         testing::Values(Growth{"noSize_upTo64MiB", 0, 64 * kMiB, false},
                                         Growth{"noSize_oneBytePast", 0, 64 * kMiB + 1, true},
                                         Growth{"sized_upToTwiceAnd64MiB", kMiB, 66 * kMiB, false},
                                         Growth{"sized_oneBytePast", kMiB, 66 * kMiB + 1, true},
                                         Growth{"sized_withoutEnd", 1000, kNoEnd, true}),
                         RowName{});

// The kernel's files, reached through a link named as a dictionary: each read ends, and one
// that never would stops with the failure.
struct KernelFile {
    const char* name;
    const char* path;
    bool endless;
};

void PrintTo(const KernelFile& row, std::ostream* out) { *out << row.name; }

class KernelFiles : public testing::TestWithParam<KernelFile>, protected DictionaryFolder {};

TEST_P(KernelFiles, openEnds) {
    const KernelFile row = GetParam();
    if (access(row.path, R_OK) != 0) GTEST_SKIP() << row.path << " cannot be read here";
    std::filesystem::create_symlink(row.path, dir.path() / "dict.txt");

    const std::optional<std::string> failure = openFailure(window, FileSystem::system());

    EXPECT_EQ(failure, row.endless ? std::optional<std::string>("File grows without end") : std::nullopt);
    EXPECT_EQ(window.progressed.last.fileName, "dict.txt");
    EXPECT_EQ(window.progressed.last.expected, std::filesystem::file_size(row.path));
}

INSTANTIATE_TEST_SUITE_P(Reading, KernelFiles,
                         testing::Values(KernelFile{"pagemap", "/proc/self/pagemap", true},
                                         KernelFile{"maps", "/proc/self/maps", false},
                                         KernelFile{"cpusOnline", "/sys/devices/system/cpu/online", false}),
                         RowName{});

}  // namespace

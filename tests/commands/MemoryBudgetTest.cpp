// The word list within the memory the program may use, in forked children: one held to a small
// address-space limit, where a dictionary too large for it must end as a failed read with the
// too-large text, and one whose memory high-water mark shows what a read needs beside what it keeps.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "files/FileSystem.h"
#include "memory/MemoryBudget.h"
#include "support/ChildProcess.h"
#include "support/DictionaryFolder.h"
#include "support/RaisedBy.h"
#include "support/RowName.h"
#include "support/TempDir.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
const std::string kTooLarge = "Dictionary is too large for the memory available";

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t statusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::string rest;
    std::uint64_t kilobytes = 0;
    while (status >> key) {
        if (key == name + ":" && status >> kilobytes) return kilobytes * 1024;
        std::getline(status, rest);
    }
    return 0;
}

class MemoryBudgetTest : public testing::Test, protected DictionaryFolder {};

TEST_F(MemoryBudgetTest, dictionaryPastTheBudget_endsAsAFailedRead_andAddStillAppends) {
    // Twenty million empty lines: 20 MB of file and 240 MB of entries, far past about 64 MiB.
    constexpr std::size_t kEmptyLines = 20'000'000;
    dir.write("dict.txt", std::string(kEmptyLines, '\n'));
    window.typed = "word";
    const auto report = textFromChild([&] {
        // About 64 MiB besides what the process maps already and the margin it keeps for the rest.
        const rlim_t limit = statusBytes("VmSize") + 128 * kMiB;
        const rlimit addressSpace{limit, limit};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0) return std::string("no limit");
        std::ostringstream out;
        out << raisedBy([&] { openDictionary(window, FileSystem::system()); }).value_or("opened") << '\n';
        const WordList& list = window.list;
        out << (list.count() >= 1'000'000 && list.at(0).empty() && list.at(list.count() - 1).empty())
            << window.origin.file().has_value() << '\n';
        out << raisedBy([&] { addWord(window, FileSystem::system()); }).value_or("added") << '\n';
        out << (list.count() >= 1'000'000) << window.origin.file().has_value() << '\n';
        return out.str();
    });
    // The child lived to tell: the kernel did not end it, and no other failure came first.
    ASSERT_TRUE(report) << "the child died";
    // The words read before the budget was reached are listed, as after a failed read: no copy of the
    // file. Add still appends its word, and says so when the list it reads again fails the same way.
    EXPECT_EQ(*report,
              kTooLarge +
                  "\n10\nThe word was added, but the dictionary is too large for the memory available\n10\n");
    EXPECT_TRUE(dir.read("dict.txt").ends_with("\n\nword\r\n"));
}

// A first line of a megabyte makes the first block's estimate of the words far too low, so the
// entries grow many times over during the read; then the words are sorted. Neither may hold a second
// copy of the entries.
TEST_F(MemoryBudgetTest, longFirstLineThenEmptyLines_peakStaysNearWhatTheListHolds) {
    dir.write("dict.txt", std::string(1'000'000, 'a') + "\n" + std::string(3'000'000, '\n'));
    const auto report = textFromChild([&] {
        // "5" starts the high-water mark again from what the process holds now (proc(5), clear_refs).
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::uint64_t before = statusBytes("VmRSS");
        openDictionary(window, FileSystem::system());
        const std::uint64_t peak = statusBytes("VmHWM") - before;
        const std::uint64_t held = statusBytes("VmRSS") - before;
        return std::to_string(window.list.count()) + " " + std::to_string(peak <= held + held / 5) +
               " peak " + std::to_string(peak / kMiB) + " MiB, held " + std::to_string(held / kMiB) + " MiB";
    });
    ASSERT_TRUE(report) << "the child died";
    EXPECT_TRUE(report->starts_with("3000001 1 ")) << *report;
}

struct CgroupCase {
    std::string name;
    std::string selfCgroup;
    // Limit files under the mount root, by path.
    std::map<std::string, std::string> files;
    std::optional<std::uint64_t> limit;
};

[[maybe_unused]] void PrintTo(const CgroupCase& row, std::ostream* out) { *out << row.name; }

class CgroupLimit : public testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupLimit, isTheLowestOnTheWayUp) {
    const TempDir root;
    for (const auto& [path, text] : GetParam().files) {
        std::filesystem::create_directories((root.path() / path).parent_path());
        root.write(path, text);
    }
    EXPECT_EQ(cgroupMemoryLimit(GetParam().selfCgroup, root.path().string()), GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CgroupLimit,
    testing::Values(
        CgroupCase{"version2_ownGroup", "0::/user/app\n", {{"user/app/memory.max", "67108864\n"}}, 67108864},
        CgroupCase{"version2_parentLower",
                   "0::/user/app\n",
                   {{"user/app/memory.max", "67108864\n"}, {"user/memory.max", "1048576\n"}},
                   1048576},
        CgroupCase{"version2_max_none", "0::/user/app\n", {{"user/app/memory.max", "max\n"}}, std::nullopt},
        CgroupCase{"version2_besideVersion1_unified",
                   "1:cpu:/\n0::/app\n",
                   {{"unified/app/memory.max", "2097152\n"}},
                   2097152},
        CgroupCase{"version1_memoryAmongOthers",
                   "5:cpu,memory:/box/one\n0::/\n",
                   {{"memory/box/one/memory.limit_in_bytes", "4194304\n"},
                    {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
                   4194304},
        CgroupCase{"version1_otherControllerOnly_none",
                   "3:cpu:/box\n",
                   {{"memory/box/memory.limit_in_bytes", "4194304\n"}},
                   std::nullopt},
        // In a control group namespace the process's own group is the mount's root.
        CgroupCase{"namespaced_rootIsOwnGroup", "0::/\n", {{"memory.max", "8388608\n"}}, 8388608},
        CgroupCase{"noFiles_none", "0::/user/app\n", {}, std::nullopt}),
    RowName{});

// The budget itself, in children whose control groups are laid out by the test: half the machine's
// memory where no limit is lower, and under a control group's limit what that limit leaves beside what
// the process holds.
class BudgetTest : public testing::Test {
  protected:
    // The process's control group, version 2's /app, with `limit` in its memory.max, or none.
    ControlGroupFiles groupsLimitedTo(std::optional<std::uint64_t> limit) const {
        root.write("self", "0::/app\n");
        std::filesystem::create_directories(root.path() / "tree/app");
        root.write("tree/app/memory.max", limit ? std::to_string(*limit) + "\n" : "max\n");
        return {root.file("self"), root.file("tree")};
    }

    const std::uint64_t physical = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) *
                                   static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES));
    TempDir root;
};

TEST_F(BudgetTest, withoutLowerLimits_isHalfThePhysicalMemory) {
    const ControlGroupFiles unlimited = groupsLimitedTo(std::nullopt);
    const auto budget = textFromChild([&] {
        const rlimit addressSpace{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0) return std::string("no unlimited address space");
        return std::to_string(memoryBudgetBytes(unlimited));
    });
    ASSERT_TRUE(budget) << "the child died";
    EXPECT_EQ(*budget, std::to_string(physical / 2));
}

// What the process holds resident counts against its group's limit: a child that holds a quarter of
// a GiB more gets that much less.
TEST_F(BudgetTest, underAControlGroupsLimit_isWhatTheLimitLeavesBesideWhatIsHeld) {
    constexpr std::uint64_t kHeld = 256 * kMiB;
    const std::uint64_t limit = physical / 4;
    const ControlGroupFiles limited = groupsLimitedTo(limit);
    const auto report = textFromChild([&] {
        std::vector<char> held(kHeld, 1);
        const std::uint64_t residentBefore = statusBytes("VmRSS");
        const std::uint64_t budget = memoryBudgetBytes(limited);
        const std::uint64_t residentAfter = statusBytes("VmRSS");
        // The bytes were written, so they are resident; one is read back so that they stay until the
        // budget is worked out.
        return std::to_string(budget <= limit - residentBefore) + std::to_string(budget <= limit - kHeld) +
               std::to_string(budget + residentAfter + 128 * kMiB >= limit) + std::to_string(held[kHeld / 2]);
    });
    ASSERT_TRUE(report) << "the child died";
    // Within the limit less the memory held, and short of that by no more than the margin.
    EXPECT_EQ(*report, "1111");
}

}  // namespace

// Real kills of a Delete that writes a dictionary of a million words over in place: at moments spread
// over the whole Delete, and just after it first wrote to the file. The next process to open the
// file, a fresh one, lists the old content or the new, whole: a file that the kill left mixed gets
// its old content back, and the user is told; no word of it is lost, and no safety copy stays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "LargeDictionary.h"
#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/BackgroundProcess.h"
#include "support/CacheFolder.h"
#include "support/ChildProcess.h"
#include "support/MemoryWindowState.h"
#include "support/RaisedBy.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kWords = 1'000'000;
// The group of the dictionary, which the deleting user is in.
constexpr gid_t kTeam = 4242;
// How long after the Delete was first seen writing to the file each of those kills comes: the writing
// takes a few milliseconds.
constexpr std::chrono::microseconds kAfterFirstWrite[] = {0us, 50us, 200us, 1000us};
// The kills spread evenly over the time that a Delete took from start to end.
constexpr int kSpreadKills = 4;
// Longer than any Delete of the dictionary takes to reach the file.
constexpr auto kFirstWriteAtLatest = 20s;

// Why a Delete writes the dictionary over in place rather than renaming a new file over it.
struct InPlaceCause {
    const char* name;
    // The user who deletes is a member of the group of the dictionary, which root owns; else the
    // dictionary has a second name.
    bool groupMember;
};

void PrintTo(const InPlaceCause& row, std::ostream* out) { *out << row.name; }

// The dictionary before and after the Delete of its first word in list order.
struct Contents {
    std::string before;
    std::vector<std::string> listedBefore;
    std::string after;
    std::vector<std::string> listedAfter;
};

Contents makeContents() {
    Contents contents;
    contents.before = randomDictionary(kWords, 20260229);
    contents.listedBefore = referenceListed(contents.before);
    contents.listedAfter.assign(contents.listedBefore.begin() + 1, contents.listedBefore.end());
    contents.after = linesOf(contents.listedAfter);
    return contents;
}

// What the kills did, for the test's output.
struct Figures {
    int kills = 0;
    int finishedFirst = 0;
    int mixed = 0;
    int rolledBack = 0;
    std::size_t wordsLost = 0;
    int copiesLeft = 0;
};

// Runs `body` as the user who deletes, in a fresh process of its own; gives what it returned.
std::optional<std::string> asTheUser(const InPlaceCause& row, const std::function<std::string()>& body) {
    return row.groupMember ? runUnprivileged(body, {kTeam}) : textFromChild(body);
}

// Opens the dictionary afresh, as the next start of the program would: which content it lists, then
// each warning it showed on a line of its own.
std::string openAfresh(const Contents& contents) {
    MemoryWindowState window;
    window.name = "dict";
    if (const auto failure = raisedBy([&] { openDictionary(window, FileSystem::system()); })) {
        return "failed: " + *failure;
    }
    const WordList& list = window.list;
    const auto lists = [&](const std::vector<std::string>& words) {
        if (list.count() != words.size()) return false;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (list.at(i) != words[i]) return false;
        }
        return true;
    };
    std::string report = lists(contents.listedBefore)  ? "old"
                         : lists(contents.listedAfter) ? "new"
                                                       : "neither";
    for (const std::string& warning : window.warnings) report += "\n" + warning;
    return report;
}

// How many of `words`, which are sorted, the file does not hold.
std::size_t missingFrom(const std::string& file, const std::vector<std::string>& words) {
    const std::vector<std::string> held = referenceListed(file);
    std::vector<std::string> missing;
    std::set_difference(words.begin(), words.end(), held.begin(), held.end(), std::back_inserter(missing),
                        referenceLess);
    return missing.size();
}

// Real-time priority for this process while it lives, where the system grants it: on a busy machine
// the kill then still comes when the test means it to.
class RealTimePriority {
  public:
    RealTimePriority() {
        const sched_param first{.sched_priority = 1};
        granted_ = sched_setscheduler(0, SCHED_FIFO, &first) == 0;
    }
    ~RealTimePriority() {
        const sched_param normal{};
        if (granted_) sched_setscheduler(0, SCHED_OTHER, &normal);
    }
    RealTimePriority(const RealTimePriority&) = delete;
    RealTimePriority& operator=(const RealTimePriority&) = delete;

    [[nodiscard]] bool granted() const { return granted_; }

  private:
    bool granted_ = false;
};

// Waits until the dictionary's first bytes are no longer the old content's, or the Delete has ended.
// It sleeps between its looks, so that at real-time priority it never keeps a processor from the
// Delete.
void waitForFirstWrite(const std::string& before, BackgroundProcess& deleting) {
    const int fd = ::open("dict.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char head[64];
    const auto until = std::chrono::steady_clock::now() + kFirstWriteAtLatest;
    while (deleting.isRunning() && std::chrono::steady_clock::now() < until) {
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        if (got > 0 &&
            before.compare(0, static_cast<std::size_t>(got), head, static_cast<std::size_t>(got)) != 0)
            break;
        std::this_thread::sleep_for(20us);
    }
    ::close(fd);
}

class KilledRewrite : public testing::TestWithParam<InPlaceCause> {};

TEST_P(KilledRewrite, nextOpenListsOldOrNewWhole_andNoCopyStays) {
    const InPlaceCause& row = GetParam();
    if (row.groupMember && geteuid() != 0)
        GTEST_SKIP() << "needs root to give the dictionary to another owner";
    TempDir dir;
    const CurrentFolder here(dir.path());
    const CacheFolder cache;
    fs::permissions(dir.path(), fs::perms::all);
    const Contents contents = makeContents();
    dir.write("dict.txt", contents.before);
    if (row.groupMember) {
        ASSERT_EQ(chown(dir.file("dict.txt").c_str(), 0, kTeam), 0);
        ASSERT_EQ(chmod(dir.file("dict.txt").c_str(), 0664), 0);
    } else {
        fs::create_hard_link(dir.file("dict.txt"), dir.file("also.txt"));
    }

    const BackgroundProcess::Body deleteFirstWord = [&](const std::function<void()>& ready) {
        if (row.groupMember && !dropToUnprivileged({kTeam})) return;
        MemoryWindowState window;
        window.name = "dict";
        openDictionary(window, FileSystem::system());
        window.list.select(0);
        ready();
        deleteSelectedWord(window, FileSystem::system());
    };
    const auto wholeDelete = [&] {
        BackgroundProcess deleting(deleteFirstWord);
        const auto started = std::chrono::steady_clock::now();
        deleting.waitForEnd();
        return std::chrono::steady_clock::now() - started;
    }();
    // Compared whole, not told apart line by line: a diff of a million lines would take more memory than
    // the machine has.
    ASSERT_TRUE(dir.read("dict.txt") == contents.after) << "the Delete that no kill cut short did not delete";

    Figures figures;
    bool realTime = true;
    constexpr int kKills = static_cast<int>(std::size(kAfterFirstWrite)) + kSpreadKills;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        dir.write("dict.txt", contents.before);
        BackgroundProcess deleting(deleteFirstWord);
        ASSERT_TRUE(deleting.isReady()) << "the deleting process did not get as far as the Delete";
        {
            const RealTimePriority onTime;
            realTime = realTime && onTime.granted();
            if (round < static_cast<int>(std::size(kAfterFirstWrite))) {
                ASSERT_NO_FATAL_FAILURE(waitForFirstWrite(contents.before, deleting));
                std::this_thread::sleep_for(kAfterFirstWrite[round]);
            } else {
                const int spread = round - static_cast<int>(std::size(kAfterFirstWrite));
                std::this_thread::sleep_for(wholeDelete * (spread + 1) / (kSpreadKills + 1));
            }
            if (deleting.stop()) {
                ++figures.kills;
            } else {
                ++figures.finishedFirst;
            }
        }
        const bool mixed = [&] {
            const std::string file = dir.read("dict.txt");
            return file != contents.before && file != contents.after;
        }();
        figures.mixed += mixed ? 1 : 0;

        const auto seen = asTheUser(row, [&] { return openAfresh(contents); });

        ASSERT_TRUE(seen) << "the fresh process died";
        const std::string file = dir.read("dict.txt");
        const bool old = file == contents.before;
        EXPECT_TRUE(old || file == contents.after) << "the file is neither the old content nor the new";
        EXPECT_EQ(*seen, mixed ? "old\n" + std::string(warning::kRolledBack) : old ? "old" : "new");
        figures.rolledBack += seen->ends_with(warning::kRolledBack) ? 1 : 0;
        // The old content and the new hold every word that the Delete kept.
        if (!old && file != contents.after) figures.wordsLost += missingFrom(file, contents.listedAfter);
        const std::size_t copies = cache.copies().size();
        EXPECT_EQ(copies, 0u) << "a safety copy stayed";
        figures.copiesLeft += static_cast<int>(copies);
        fs::remove_all(cache.dir.path() / "trovelin");
    }
    // Without real-time priority, a busy machine may keep every kill from coming in time.
    if (realTime) {
        EXPECT_GT(figures.mixed, 0) << "no kill struck while the file was being written over";
    }
    std::cout << "killed during a Delete in place (" << row.name << "), " << kWords
              << " words: " << figures.kills << " kills (" << figures.finishedFirst
              << " Deletes finished first), " << figures.mixed << " mixed files seen right after the kill, "
              << figures.rolledBack << " rolled back, " << figures.wordsLost << " words lost, "
              << figures.copiesLeft << " copies left\n";
}

INSTANTIATE_TEST_SUITE_P(Reliability, KilledRewrite,
                         testing::Values(InPlaceCause{"groupMemberOnAnotherOwnersFile", true},
                                         InPlaceCause{"secondName", false}),
                         RowName{});

}  // namespace

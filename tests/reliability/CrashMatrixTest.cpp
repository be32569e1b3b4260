// Every writing command in a child process that ends itself before its kth file-system call,
// k = 1, 2, ... until the command finishes: what the child leaves is the old file or the new one
// (with exceptions for appends taken in short writes, and for a rewrite in place cut short with its
// safety copy beside it, below), and at most one temporary file. The next command on the file then
// settles what the crash left: a rewrite cut short gets its old content back, and no copy stays; the
// next Delete removes the temporary file.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WritingScenarios.h"
#include "commands/Commands.h"
#include "commands/Warnings.h"
#include "support/RowName.h"

namespace {

// The child's status when the command ran to its end.
constexpr int kFinished = 0;
constexpr int kRaised = 1;

// A child that has not ended by then waits for something that will never come.
constexpr unsigned kChildSeconds = 30;

// Opens the dictionary in the current folder afresh, as the next start of the program would, and
// gives the warnings that the Open showed.
std::vector<std::string> openAfresh() {
    MemoryWindowState window;
    window.name = "dict";
    FaultyFileSystem fileSystem;
    openDictionary(window, fileSystem);
    return window.warnings;
}

// Opens the dictionary in the current folder afresh and deletes nothing from it. The system's own
// file system would close the replaced file on a thread of its own, which may still be running, and
// holding the sanitizer's allocator lock, when the next child is forked: that child's first
// allocation would then wait for it forever. The test's file system closes at once.
void removeLeftoversByDeleting() {
    MemoryWindowState window;
    window.name = "dict";
    FaultyFileSystem closingAtOnce;
    openDictionary(window, closingAtOnce);
    deleteSelectedWord(window, closingAtOnce);
}

class CrashMatrix : public ::testing::TestWithParam<ScenarioRow> {
  protected:
    const WritingScenario& scenario() const { return *GetParam().scenario; }

    Writes writes() const { return GetParam().writes; }

    // An append goes to the file in place, so a line that the system takes in several short writes
    // can be cut by a crash between them: the old bytes stay whole, and what follows them is the
    // start of the new line. A write to a regular file comes back short only when the disk fills,
    // and then the append is cut back at once; the crash has to fall in between. No word is lost.
    bool isTornAppend(std::string_view file) const {
        const std::string_view before = scenario().before;
        const std::string_view after = scenario().after;
        return writes() == Writes::OneByte && after.starts_with(before) && file.starts_with(before) &&
               after.starts_with(file);
    }

    // A file written over in place can be cut by a crash half-way, with the safety copy of its old
    // content beside it.
    bool isTornRewriteWithCopy(const PreparedScenario& prepared) const {
        return scenario().secondName && prepared.cache.copies().size() == 1;
    }
};

TEST_P(CrashMatrix, fileIsOldOrNew) {
    std::vector<Call> journal;
    ASSERT_NO_FATAL_FAILURE(runClean(scenario(), writes(), journal));

    // A crash cannot undo a call that returned, so the new content may appear as soon as the last
    // byte is written; but once there, it must stay, and nothing else may ever be seen.
    bool replaced = false;
    for (int k = 1;; ++k) {
        ASSERT_LE(static_cast<std::size_t>(k), journal.size() + 1)
            << "the child made more calls than the clean run";
        SCOPED_TRACE("ended before call " + std::to_string(k));
        PreparedScenario prepared(scenario());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(kChildSeconds);
            FaultyFileSystem crashing;
            limitWrites(crashing, writes());
            crashing.exitAt(k);
            try {
                scenario().run(prepared.window, crashing);
            } catch (...) {
                _exit(kRaised);
            }
            _exit(kFinished);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
        const std::string file = prepared.dir.read(kDictionaryFile);
        EXPECT_EQ(std::filesystem::is_symlink(prepared.dir.file(kDictionaryFile)), scenario().throughLink)
            << "the link was replaced, not its target";
        if (WEXITSTATUS(status) != FaultyFileSystem::kExitStatus) {
            EXPECT_EQ(WEXITSTATUS(status), kFinished);
            EXPECT_EQ(file, scenario().after);
            EXPECT_EQ(static_cast<std::size_t>(k), journal.size() + 1);
            break;
        }
        ASSERT_LE(static_cast<std::size_t>(k), journal.size())
            << "the child made more calls than the clean run";
        const std::string_view next = callName(journal[static_cast<std::size_t>(k - 1)]);
        const bool tornRewrite = isTornRewriteWithCopy(prepared);
        if (replaced) {
            EXPECT_EQ(file, scenario().after) << "ended before " << next;
        } else if (file != scenario().before && !isTornAppend(file) && !tornRewrite) {
            EXPECT_EQ(file, scenario().after) << "ended before " << next;
        }
        replaced = replaced || file == scenario().after;
        const std::size_t leftovers = prepared.dir.names().size() - namesOf(scenario()).size();
        EXPECT_LE(leftovers, 1u) << "more than one temporary file left after ending before " << next;

        const std::vector<std::string> warnings = openAfresh();
        const bool rolledBack = file != scenario().before && file != scenario().after && tornRewrite;
        EXPECT_EQ(prepared.dir.read(kDictionaryFile), rolledBack ? scenario().before : file)
            << "settled after ending before " << next;
        EXPECT_EQ(warnings, rolledBack ? std::vector<std::string>{std::string(warning::kRolledBack)}
                                       : std::vector<std::string>{});
        EXPECT_EQ(prepared.cache.copies(), std::vector<std::string>{}) << "a safety copy stayed";
        removeLeftoversByDeleting();
        EXPECT_EQ(prepared.dir.names(), namesOf(scenario())) << "the next Delete left a temporary file";
    }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, CrashMatrix, ::testing::ValuesIn(scenarioRows()), RowName{});

}  // namespace

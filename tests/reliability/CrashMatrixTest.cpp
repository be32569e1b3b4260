// Every writing command in a child process that ends itself before its kth file-system call,
// k = 1, 2, ... until the command finishes: what the child leaves is the old file or the new one
// (with exceptions for appends taken in short writes, and for a rewrite in place whose copy holds the
// old content, below), and at most one temporary file,
// which the next Delete removes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <ostream>
#include <sstream>
#include <tuple>

#include "WritingScenarios.h"
#include "commands/Commands.h"

namespace {

// The child's status when the command ran to its end.
constexpr int kFinished = 0;
constexpr int kRaised = 1;

using Row = std::tuple<std::size_t, Writes>;

// Opens the dictionary in the current folder afresh and deletes nothing from it.
void removeLeftoversByDeleting() {
    MemoryWindowState window;
    window.name = "dict";
    openDictionary(window, FileSystem::system());
    deleteSelectedWord(window, FileSystem::system());
}

class CrashMatrix : public ::testing::TestWithParam<Row> {
  protected:
    const WritingScenario& scenario() const { return writingScenarios()[std::get<0>(GetParam())]; }

    Writes writes() const { return std::get<1>(GetParam()); }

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

    // A file written over in place can be cut by a crash half-way; then the copy of its old content
    // that was made first, and left in the cache, holds every word.
    bool isTornRewriteWithCopy(const PreparedScenario& prepared) const {
        const std::vector<std::string> copies = prepared.cache.copies();
        return scenario().secondName && copies.size() == 1 && copies.front() == scenario().before;
    }
};

TEST_P(CrashMatrix, fileIsOldOrNew) {
    std::vector<Call> journal;
    {
        PreparedScenario prepared(scenario());
        FaultyFileSystem clean;
        limitWrites(clean, writes());
        const RunOutcome outcome = prepared.run(clean);
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        ASSERT_EQ(outcome.file, scenario().after);
        journal = clean.journal();
    }

    // A crash cannot undo a call that returned, so the new content may appear as soon as the last
    // byte is written; but once there, it must stay, and nothing else may ever be seen.
    std::ostringstream matrix;
    matrix << scenario().name << " crash:";
    bool replaced = false;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("ended before call " + std::to_string(k));
        PreparedScenario prepared(scenario());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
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
        ASSERT_TRUE(WIFEXITED(status));
        const std::string file = prepared.dir.read(kDictionaryFile);
        EXPECT_EQ(std::filesystem::is_symlink(prepared.dir.file(kDictionaryFile)), scenario().throughLink)
            << "the link was replaced, not its target";
        if (WEXITSTATUS(status) != FaultyFileSystem::kExitStatus) {
            EXPECT_EQ(WEXITSTATUS(status), kFinished);
            EXPECT_EQ(file, scenario().after);
            EXPECT_EQ(static_cast<std::size_t>(k), journal.size() + 1);
            matrix << " finished after " << journal.size() << " calls";
            break;
        }
        const std::string_view next = callName(journal[static_cast<std::size_t>(k - 1)]);
        if (replaced) {
            EXPECT_EQ(file, scenario().after) << "ended before " << next;
        } else if (file != scenario().before && !isTornAppend(file) && !isTornRewriteWithCopy(prepared)) {
            EXPECT_EQ(file, scenario().after) << "ended before " << next;
        }
        replaced = replaced || file == scenario().after;
        const std::size_t leftovers = prepared.dir.names().size() - namesOf(scenario()).size();
        EXPECT_LE(leftovers, 1u) << "more than one temporary file left after ending before " << next;
        removeLeftoversByDeleting();
        EXPECT_EQ(prepared.dir.names(), namesOf(scenario())) << "the next Delete left a temporary file";
        matrix << ' ' << next
               << (file == scenario().after    ? ":new"
                   : file == scenario().before ? ":old"
                                               : ":torn")
               << (leftovers > 0 ? "+leftover" : "");
    }
    std::cout << matrix.str() << '\n';
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    const auto& [scenario, writes] = info.param;
    return std::string(writingScenarios()[scenario].name) + std::string(nameSuffix(writes));
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, CrashMatrix,
                         ::testing::Combine(::testing::Range(std::size_t{0}, writingScenarios().size()),
                                            ::testing::Values(Writes::Whole, Writes::OneByte)),
                         rowName);

}  // namespace

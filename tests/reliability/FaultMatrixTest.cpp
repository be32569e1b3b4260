// Every writing command with a failure injected at each file-system call that its clean run makes,
// one call at a time: a row for each call, each with the outcome its place in the run calls for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "WritingScenarios.h"
#include "support/ReferenceReader.h"
#include "support/RowName.h"

namespace {

struct Failure {
    std::string_view name;
    int error;
    // What the error box shows, without its period.
    std::string_view text;
};

// A full disk; a system error shown by its number, which is that of "File access denied"; and access
// denied itself, which some steps take for a folder that cannot be listed. Other errors that the text
// table gives the same words (EDQUOT, EROFS) take the same paths and are left to that table.
const Failure kFailures[] = {
    {"ENOSPC", ENOSPC, "Disk full"},
    {"EIO", EIO, "I/O error 5"},
    {"EACCES", EACCES, "File access denied"},
};

// The nth call of one kind failing in one scenario, with one kind of writes.
struct FaultRow {
    const WritingScenario* scenario;
    NthCall at;
    Writes writes;
    const Failure* failure;
    std::string name;
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

// A row for every call of every kind that the scenario states, in both write modes, with `failures`.
template <typename Row, typename MakeRows>
std::vector<Row> rowsForEachCall(MakeRows makeRows) {
    std::vector<Row> rows;
    for (const ScenarioRow& scenario : scenarioRows()) {
        for (const CallCount& count : scenario.scenario->calls) {
            for (int nth = 1; nth <= count.in(scenario.writes); ++nth) {
                const NthCall at{count.call, nth};
                const std::string name = std::string(scenario.scenario->name) + "_" +
                                         std::string(callName(at.call)) + std::to_string(nth);
                makeRows(rows, scenario, at, name);
            }
        }
    }
    return rows;
}

std::vector<FaultRow> faultRows() {
    return rowsForEachCall<FaultRow>(
        [](std::vector<FaultRow>& rows, const ScenarioRow& scenario, NthCall at, const std::string& name) {
            for (const Failure& failure : kFailures) {
                rows.push_back(
                    {scenario.scenario, at, scenario.writes, &failure,
                     name + "_" + std::string(failure.name) + std::string(nameSuffix(scenario.writes))});
            }
        });
}

// What a run with the fault must leave.
struct Expected {
    std::optional<std::string> failure;
    std::string file;
    // The list, where the row's place in the run decides it.
    std::optional<std::vector<std::string>> list;
};

// A fault before the run's point of no return leaves the old content and shows the failure, or,
// before the quiet step ends, shows nothing; a fault after it leaves the new content; a fault that
// the command meets by another way changes nothing of its outcome.
Expected expectedAfter(const FaultRow& row, std::size_t position, const std::vector<Call>& journal) {
    const WritingScenario& scenario = *row.scenario;
    const auto spares = [&](const SparedFailure& spared) {
        return spared.covers(row.at, row.failure->error);
    };
    // EACCES from a lock says that another process holds it, and the lock is asked for again.
    const bool lockRetried = row.at.call == Call::Lock && row.failure->error == EACCES;
    if (lockRetried || std::any_of(scenario.sparedFailures.begin(), scenario.sparedFailures.end(), spares))
        return {std::nullopt, scenario.after, referenceListed(scenario.after)};
    if (position < scenario.quietUntil(journal))
        return {std::nullopt, scenario.before, scenario.listAfterEarlyFailure};
    const std::string failure(row.failure->text);
    if (position <= scenario.pointOfNoReturn(journal))
        return {failure, scenario.before, scenario.listAfterEarlyFailure};
    return {failure, scenario.after, std::nullopt};
}

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, fileIsOldOrNewAndFailureIsShown) {
    const FaultRow& row = GetParam();
    const WritingScenario& scenario = *row.scenario;
    PreparedScenario prepared(scenario);
    if (copiesAttributes(row.at.call) && !prepared.hasAttribute)
        GTEST_SKIP() << "the folder's file system keeps no attributes of the user's";
    FaultyFileSystem faulty;
    limitWrites(faulty, row.writes);
    faulty.failAt(row.at.call, row.at.nth, row.failure->error);

    const RunOutcome outcome = prepared.run(faulty);

    // Up to the failing call the run made the calls of a clean run, so its place in the run is read
    // from this run's own journal.
    const auto position = positionOf(faulty.journal(), row.at.call, row.at.nth);
    ASSERT_TRUE(position) << "the run made no " << callName(row.at.call) << " number " << row.at.nth;
    const Expected expected = expectedAfter(row, *position, faulty.journal());
    EXPECT_EQ(faulty.struck(row.at.call), 1) << "the fault never struck";
    // A failure in the making of a safety copy is told with the folder that could not take it.
    EXPECT_EQ(outcome.failure.has_value(), expected.failure.has_value()) << outcome.failure.value_or("");
    if (outcome.failure && expected.failure) {
        EXPECT_THAT(*outcome.failure, ::testing::HasSubstr(*expected.failure));
    }
    EXPECT_EQ(outcome.file, expected.file);
    if (expected.list) {
        EXPECT_EQ(outcome.list, *expected.list);
    }
    if (!expected.failure) {
        EXPECT_EQ(outcome.warnings, std::vector<std::string>{});
        EXPECT_FALSE(outcome.selected);
    }
    EXPECT_EQ(outcome.names, namesOf(scenario)) << "a temporary file is left";
    EXPECT_EQ(outcome.linkKept, scenario.throughLink) << "the link was replaced, not its target";
    if (prepared.hasAttribute && !copiesAttributes(row.at.call)) {
        EXPECT_TRUE(outcome.attributeKept) << "the user's attribute was lost";
    }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, FaultMatrix, ::testing::ValuesIn(faultRows()), RowName{});

class CleanRun : public ::testing::TestWithParam<ScenarioRow> {};

// The calls that the fault matrix has rows for are the calls that a clean run makes: one that goes
// missing (the copy of the attributes, say), or a new one, fails here by name.
TEST_P(CleanRun, makesTheStatedCalls) {
    const ScenarioRow& row = GetParam();
    if (!PreparedScenario(*row.scenario).hasAttribute)
        GTEST_SKIP() << "the folder's file system keeps no attributes of the user's, whose copy is stated";
    std::vector<Call> journal;
    ASSERT_NO_FATAL_FAILURE(runClean(*row.scenario, row.writes, journal));
    std::vector<CallCount> made;
    for (const Call call : journal) {
        const auto kind = std::find_if(made.begin(), made.end(),
                                       [&](const CallCount& count) { return count.call == call; });
        if (kind == made.end()) {
            made.emplace_back(call, 1);
        } else {
            ++kind->whole;
        }
    }
    const auto listed = [](const std::vector<CallCount>& counts, auto number) {
        std::string text;
        for (const CallCount& count : counts)
            text += std::string(callName(count.call)) + " " + std::to_string(number(count)) + "\n";
        return text;
    };
    EXPECT_EQ(listed(made, [](const CallCount& count) { return count.whole; }),
              listed(row.scenario->calls, [&](const CallCount& count) { return count.in(row.writes); }));
}

// The steps that make a write safe are required on their own account: removing one (the folder's
// flush after the rename, the copy of the owner, say) fails here.
TEST_P(CleanRun, makesTheRequiredStepsInOrder) {
    const ScenarioRow& row = GetParam();
    if (!PreparedScenario(*row.scenario).hasAttribute)
        GTEST_SKIP() << "the folder's file system keeps no attributes of the user's, whose copy is required";
    std::vector<Call> journal;
    ASSERT_NO_FATAL_FAILURE(runClean(*row.scenario, row.writes, journal));
    auto from = journal.begin();
    for (const Call step : row.scenario->requiredSteps) {
        from = std::find(from, journal.end(), step);
        ASSERT_NE(from, journal.end()) << callName(step) << " is missing or out of order";
        ++from;
    }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, CleanRun, ::testing::ValuesIn(scenarioRows()), RowName{});

// The undoing fails too: every ftruncate and unlinkat fails with EIO after a first failure, at one of
// the calls after which a failure may leave something to undo (bytes appended, a temporary file
// named). The file may then keep bytes of the new line, or a temporary file may stay, but no old
// word may be lost unless the new content is whole in place, and the user must see the first
// failure, not the undoing's.
struct RollbackRow {
    const WritingScenario* scenario;
    NthCall at;
    Writes writes;
    std::string name;
};

void PrintTo(const RollbackRow& row, std::ostream* out) { *out << row.name; }

std::vector<RollbackRow> rollbackRows() {
    constexpr Call kUndone[] = {Call::Write, Call::Fsync, Call::Close, Call::Renameat};
    return rowsForEachCall<RollbackRow>([&](std::vector<RollbackRow>& rows, const ScenarioRow& scenario,
                                            NthCall at, const std::string& name) {
        if (std::find(std::begin(kUndone), std::end(kUndone), at.call) == std::end(kUndone)) return;
        rows.push_back(
            {scenario.scenario, at, scenario.writes, name + std::string(nameSuffix(scenario.writes))});
    });
}

class RollbackFails : public ::testing::TestWithParam<RollbackRow> {};

TEST_P(RollbackFails, noOldWordIsLost) {
    const RollbackRow& row = GetParam();
    const WritingScenario& scenario = *row.scenario;
    PreparedScenario prepared(scenario);
    FaultyFileSystem faulty;
    limitWrites(faulty, row.writes);
    faulty.failAt(row.at.call, row.at.nth, ENOSPC);
    for (const Call undo : {Call::Ftruncate, Call::Unlinkat}) faulty.failOnceStruck(undo, EIO);

    const RunOutcome outcome = prepared.run(faulty);

    ASSERT_EQ(faulty.struck(row.at.call), 1) << "the fault never struck";
    // The new content, once in place, is the user's; before that every old word must be there.
    const std::vector<std::string> oldWords = referenceWords(scenario.before);
    const std::vector<std::string> words = referenceWords(outcome.file);
    const bool oldWordsKept =
        words.size() >= oldWords.size() && std::equal(oldWords.begin(), oldWords.end(), words.begin());
    EXPECT_TRUE(outcome.file == scenario.after || oldWordsKept) << "an old word was lost";
    EXPECT_EQ(outcome.linkKept, scenario.throughLink);
    if (outcome.failure) {
        EXPECT_THAT(*outcome.failure, ::testing::HasSubstr("Disk full"));
    }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, RollbackFails, ::testing::ValuesIn(rollbackRows()), RowName{});

}  // namespace

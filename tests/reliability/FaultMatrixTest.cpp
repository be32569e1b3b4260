// Every writing command with a failure injected at each file-system call, one call at a time, of
// every kind that its clean run makes, k = 1, 2, ... until the command no longer reaches the kth call
// of that kind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>

#include "WritingScenarios.h"
#include "support/ReferenceReader.h"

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

// The call kinds that a clean run of the scenario makes, in the order of their first call. A fault can
// strike only these, so a row for any other would pass without testing anything; a new call or
// scenario brings its rows with it.
std::vector<Call> callKindsOf(const WritingScenario& scenario, Writes writes) {
    FaultyFileSystem clean;
    limitWrites(clean, writes);
    (void)PreparedScenario(scenario).run(clean);
    std::vector<Call> kinds;
    for (const Call call : clean.journal()) {
        if (std::find(kinds.begin(), kinds.end(), call) == kinds.end()) kinds.push_back(call);
    }
    return kinds;
}

// Calls onCall(scenario, call, writes) for every scenario, by its index, in both write modes, and for
// each call kind that its clean run makes.
template <typename OnCall>
void forEachCleanCall(OnCall onCall) {
    for (std::size_t scenario = 0; scenario < writingScenarios().size(); ++scenario) {
        for (const Writes writes : {Writes::Whole, Writes::OneByte}) {
            for (const Call call : callKindsOf(writingScenarios()[scenario], writes))
                onCall(scenario, call, writes);
        }
    }
}

using Row = std::tuple<std::size_t, Call, std::size_t, Writes>;

std::vector<Row> faultRows() {
    std::vector<Row> rows;
    forEachCleanCall([&](std::size_t scenario, Call call, Writes writes) {
        for (std::size_t failure = 0; failure < std::size(kFailures); ++failure) {
            rows.emplace_back(scenario, call, failure, writes);
        }
    });
    return rows;
}

class FaultMatrix : public ::testing::TestWithParam<Row> {
  protected:
    const WritingScenario& scenario() const { return writingScenarios()[std::get<0>(GetParam())]; }
    Call call() const { return std::get<1>(GetParam()); }
    const Failure& failure() const { return kFailures[std::get<2>(GetParam())]; }

    Writes writes() const { return std::get<3>(GetParam()); }

    RunOutcome run(FaultyFileSystem& fileSystem) const {
        return PreparedScenario(scenario()).run(fileSystem);
    }
};

TEST_P(FaultMatrix, fileIsOldOrNewAndFailureIsShown) {
    FaultyFileSystem clean;
    limitWrites(clean, writes());
    const RunOutcome cleanRun = run(clean);
    ASSERT_FALSE(cleanRun.failure) << *cleanRun.failure;
    ASSERT_EQ(cleanRun.file, scenario().after);
    const std::size_t pointOfNoReturn = scenario().pointOfNoReturn(clean.journal());
    ASSERT_LT(pointOfNoReturn, clean.journal().size());
    const std::size_t quietUntil = scenario().quietUntil(clean.journal());

    std::ostringstream matrix;
    matrix << scenario().name << ' ' << callName(call()) << ' ' << failure().name << ':';
    for (int k = 1;; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        FaultyFileSystem faulty;
        limitWrites(faulty, writes());
        faulty.failAt(call(), k, failure().error);
        const RunOutcome outcome = run(faulty);
        EXPECT_EQ(outcome.names, namesOf(scenario())) << "a temporary file is left";
        EXPECT_EQ(outcome.linkKept, scenario().throughLink) << "the link was replaced, not its target";
        if (faulty.struck(call()) == 0) {
            ASSERT_GT(k, 1) << "the fault never struck: the command made no " << callName(call());
            EXPECT_FALSE(outcome.failure);
            EXPECT_EQ(outcome.file, scenario().after);
            matrix << " k" << k << " not reached";
            break;
        }
        const auto position = positionOf(clean.journal(), call(), k);
        ASSERT_TRUE(position) << "the failing run made a call that the clean run did not";
        const bool late = *position > pointOfNoReturn;
        matrix << " k" << k << (late ? " late" : " early");
        if (outcome.failure) {
            EXPECT_EQ(*outcome.failure, failure().text);
            EXPECT_EQ(outcome.file, late ? scenario().after : scenario().before);
            if (!late) {
                EXPECT_EQ(outcome.list, scenario().listAfterEarlyFailure);
            }
            matrix << " \"" << *outcome.failure << "\" "
                   << (outcome.file == scenario().after ? "new" : "old");
        } else if (outcome.file == scenario().before) {
            EXPECT_LT(*position, quietUntil) << "a failure changed nothing but was not shown";
            EXPECT_EQ(outcome.list, scenario().listAfterEarlyFailure);
            EXPECT_TRUE(outcome.warnings.empty());
            matrix << " silent old";
        } else {
            // A failure that cannot harm the result, such as closing a descriptor that wrote nothing.
            EXPECT_EQ(outcome.file, scenario().after);
            EXPECT_EQ(outcome.list, referenceListed(scenario().after));
            EXPECT_FALSE(outcome.selected);
            matrix << " ignored new";
        }
        if (::testing::Test::HasFatalFailure()) break;
    }
    std::cout << matrix.str() << '\n';
}

// The steps that make a write safe are required on their own account, not read from what a clean run
// happens to do: removing one (the folder's flush after the rename, say) fails here.
class RequiredSteps : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RequiredSteps, cleanRunMakesThemInOrder) {
    const WritingScenario& scenario = writingScenarios()[GetParam()];
    FaultyFileSystem clean;
    ASSERT_FALSE(PreparedScenario(scenario).run(clean).failure);
    const std::vector<Call>& journal = clean.journal();
    auto from = journal.begin();
    for (const Call step : scenario.requiredSteps) {
        from = std::find(from, journal.end(), step);
        ASSERT_NE(from, journal.end()) << callName(step) << " is missing or out of order";
        ++from;
    }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, RequiredSteps,
                         ::testing::Range(std::size_t{0}, writingScenarios().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(writingScenarios()[info.param].name);
                         });

// The undoing fails too: every ftruncate and unlinkat fails with EIO after a first failure.
// The file may then keep bytes of the new line, or a temporary file may stay, but no old word may be
// lost unless the new content is whole in place, and the user must see the first failure, not the
// undoing's.
using RollbackRow = std::tuple<std::size_t, Call, Writes>;

// The calls after which a failure may leave something to undo (bytes appended, a temporary file
// named), among those that each clean run makes.
std::vector<RollbackRow> rollbackRows() {
    constexpr Call kUndone[] = {Call::Write, Call::Fsync, Call::Close, Call::Renameat};
    std::vector<RollbackRow> rows;
    forEachCleanCall([&](std::size_t scenario, Call call, Writes writes) {
        if (std::find(std::begin(kUndone), std::end(kUndone), call) != std::end(kUndone)) {
            rows.emplace_back(scenario, call, writes);
        }
    });
    return rows;
}

class RollbackFails : public ::testing::TestWithParam<RollbackRow> {
  protected:
    const WritingScenario& scenario() const { return writingScenarios()[std::get<0>(GetParam())]; }
    Call call() const { return std::get<1>(GetParam()); }
};

TEST_P(RollbackFails, noOldWordIsLost) {
    const std::vector<std::string> oldWords = referenceWords(scenario().before);
    std::ostringstream matrix;
    matrix << scenario().name << ' ' << callName(call()) << " ENOSPC, undoing fails:";
    for (int k = 1;; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        PreparedScenario prepared(scenario());
        FaultyFileSystem faulty;
        limitWrites(faulty, std::get<2>(GetParam()));
        faulty.failAt(call(), k, ENOSPC);
        for (const Call undo : {Call::Ftruncate, Call::Unlinkat}) faulty.failOnceStruck(undo, EIO);
        const RunOutcome outcome = prepared.run(faulty);
        if (faulty.struck(call()) == 0) {
            ASSERT_GT(k, 1) << "the fault never struck: the command made no " << callName(call());
            matrix << " k" << k << " not reached";
            break;
        }
        // The new content, once in place, is the user's; before that every old word must be there.
        const std::vector<std::string> words = referenceWords(outcome.file);
        const bool oldWordsKept =
            words.size() >= oldWords.size() && std::equal(oldWords.begin(), oldWords.end(), words.begin());
        EXPECT_TRUE(outcome.file == scenario().after || oldWordsKept) << "an old word was lost";
        EXPECT_EQ(outcome.linkKept, scenario().throughLink);
        if (outcome.failure) {
            EXPECT_EQ(*outcome.failure, "Disk full");
        }
        matrix << " k" << k << ' '
               << (outcome.failure ? "\"" + *outcome.failure + "\"" : std::string("no failure"))
               << (outcome.file == scenario().before ? " old"
                   : outcome.file == scenario().after
                       ? " new"
                       : " +" + std::to_string(outcome.file.size() - scenario().before.size()) + " bytes")
               << (outcome.names == namesOf(scenario()) ? "" : ", temporary file left");
    }
    std::cout << matrix.str() << '\n';
}

std::string rollbackRowName(const ::testing::TestParamInfo<RollbackRow>& info) {
    const auto& [scenario, call, writes] = info.param;
    return std::string(writingScenarios()[scenario].name) + "_" + std::string(callName(call)) +
           std::string(nameSuffix(writes));
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, RollbackFails, ::testing::ValuesIn(rollbackRows()),
                         rollbackRowName);

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    const auto& [scenario, call, failure, writes] = info.param;
    return std::string(writingScenarios()[scenario].name) + "_" + std::string(callName(call)) + "_" +
           std::string(kFailures[failure].name) + std::string(nameSuffix(writes));
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, FaultMatrix, ::testing::ValuesIn(faultRows()), rowName);

}  // namespace

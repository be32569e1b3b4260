#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/FileSystem.h"
#include "support/CacheFolder.h"
#include "support/DictionaryFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/MemoryWindowState.h"

// Whole writes, or every write cut to one byte so that a failure or a crash can strike with part of a
// line out.
enum class Writes { Whole, OneByte };

inline void PrintTo(Writes writes, std::ostream* out) {
    *out << (writes == Writes::OneByte ? "one-byte writes" : "whole writes");
}

// How a test row's name ends for its writes.
[[nodiscard]] inline std::string_view nameSuffix(Writes writes) {
    return writes == Writes::OneByte ? "_oneByteWrites" : "";
}

inline void limitWrites(FaultyFileSystem& fileSystem, Writes writes) {
    if (writes == Writes::OneByte) fileSystem.limitWritesTo(1);
}

// Test rows name their call kind, not its bytes.
inline void PrintTo(Call call, std::ostream* out) { *out << callName(call); }

// How many calls of one kind a clean run makes, with whole writes and with one-byte writes.
struct CallCount {
    Call call;
    int whole;
    int oneByte;

    CallCount(Call call, int whole) : CallCount(call, whole, whole) {}
    CallCount(Call call, int whole, int oneByte) : call(call), whole(whole), oneByte(oneByte) {}

    [[nodiscard]] int in(Writes writes) const { return writes == Writes::OneByte ? oneByte : whole; }
};

// The nth call (from 1) of one kind.
struct NthCall {
    Call call;
    int nth;

    friend bool operator==(const NthCall&, const NthCall&) = default;
};

// A failure of the nth call of one kind, with `error` or, when 0, with any error.
struct SparedFailure {
    NthCall at;
    int error = 0;

    [[nodiscard]] bool covers(NthCall failing, int failingError) const {
        return at == failing && (error == 0 || error == failingError);
    }
};

// A command that writes the dictionary, on a small file that exercises its whole write path, with the
// file's bytes before it runs and after a clean run. The dictionary carries an extended attribute of
// the user's, which must stay with it.
struct WritingScenario {
    std::string_view name;
    // The dictionary file is a symbolic link to words.txt beside it, and must stay one.
    bool throughLink;
    std::string before;
    std::string after;
    // The list that a failure before the point of no return leaves: Delete's removal stays done.
    std::vector<std::string> listAfterEarlyFailure;
    // Brings the window, which names the dictionary, to where the user clicks: the dictionary opened,
    // the word typed or selected.
    void (*prepare)(MemoryWindowState& window, FileSystem& fileSystem);
    void (*run)(MemoryWindowState& window, FileSystem& fileSystem);
    // The position in a clean run's journal of the call whose success puts the new content in place.
    // A failure at or before it must leave the old content; a failure after it finds the new one.
    std::size_t (*pointOfNoReturn)(const std::vector<Call>& journal);
    // The position in a clean run's journal up to which the calls make a quiet step, whose failure
    // ends the command without a word and without a change.
    std::size_t (*quietUntil)(const std::vector<Call>& journal);
    // Every call that a clean run makes, each kind with its number, in the order of the kind's first
    // call: the fault matrix has a row for each of them. They are stated, not taken from a run, so
    // that a call which goes missing fails its rows instead of taking them along.
    std::vector<CallCount> calls;
    // Calls that a clean run must make in this order, among others: what makes the new content
    // durable before it counts, what keeps other processes out meanwhile, and what gives the new
    // content the old one's owner, attributes and permission bits.
    std::vector<Call> requiredSteps;
    // Calls whose failure the command meets by another way to the same new content: it succeeds.
    std::vector<SparedFailure> sparedFailures;
    // The dictionary file has a second name, kSecondName beside it, which must go on naming it: the
    // file is then written over in place, a copy of the old content kept in the cache meanwhile.
    bool secondName = false;
};

// Add appends to a file whose last line has no line end; Delete replaces an unsorted file; each also
// through a symbolic link; and Delete writes a file with a second name over in place.
[[nodiscard]] const std::vector<WritingScenario>& writingScenarios();

// What one run left behind.
struct RunOutcome {
    // The failure text of the raising step that ended the command, if one did.
    std::optional<std::string> failure;
    std::string file;
    std::vector<std::string> names;
    std::vector<std::string> list;
    std::optional<std::size_t> selected;
    std::vector<std::string> warnings;
    bool linkKept = false;
    // Whether the dictionary still carries the user's attribute.
    bool attributeKept = false;
};

// The dictionary file's name in every scenario, relative to the folder it runs in.
inline constexpr std::string_view kDictionaryFile = "dict.txt";
// What the dictionary file links to in the scenarios through a link.
inline constexpr std::string_view kLinkTarget = "words.txt";
// The second name of the dictionary file in the scenarios that have one.
inline constexpr std::string_view kSecondName = "also.txt";

// The names that the scenario's folder holds before and after any run.
[[nodiscard]] std::vector<std::string> namesOf(const WritingScenario& scenario);

// The scenario set up in a fresh folder that is the current one while this lives, with the window
// brought to where the user clicks and no warning left from getting there.
struct PreparedScenario : DictionaryFolder {
    explicit PreparedScenario(const WritingScenario& scenario);

    // Runs the command through `fileSystem` and collects what it left.
    RunOutcome run(FileSystem& fileSystem);

    const WritingScenario& scenario;
    // Where a rewrite in place keeps its copy of the old content.
    CacheFolder cache;
    // Whether the folder's file system took the user's attribute; where it keeps none, there is no
    // attribute to copy, and the calls that copy one are not made.
    bool hasAttribute = false;
};

// The position in `journal` of the nth (from 1) call of kind `call`, if the journal has one.
[[nodiscard]] std::optional<std::size_t> positionOf(const std::vector<Call>& journal, Call call, int nth);

// Runs the scenario with nothing failing and gives its journal; a run that fails or leaves other
// bytes than the scenario's fails the test (use under ASSERT_NO_FATAL_FAILURE).
void runClean(const WritingScenario& scenario, Writes writes, std::vector<Call>& journal);

// The calls that copy extended attributes, which a file system without them never sees.
[[nodiscard]] bool copiesAttributes(Call call);

// One scenario with one kind of writes, as a test row.
struct ScenarioRow {
    const WritingScenario* scenario;
    Writes writes;
    std::string name;
};

inline void PrintTo(const ScenarioRow& row, std::ostream* out) { *out << row.name; }

// Every scenario with whole writes and with one-byte writes.
[[nodiscard]] std::vector<ScenarioRow> scenarioRows();

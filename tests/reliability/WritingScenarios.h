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

// A command that writes the dictionary, on a small file that exercises its whole write path, with the
// file's bytes before it runs and after a clean run.
struct WritingScenario {
    std::string_view name;
    // The dictionary file is a symbolic link to words.txt beside it, and must stay one.
    bool throughLink;
    std::string_view before;
    std::string_view after;
    // The list that a failure before the point of no return leaves: Delete's removal stays done.
    std::vector<std::string> listAfterEarlyFailure;
    // Brings the window, which names the dictionary, to where the user clicks: the dictionary opened,
    // the word typed or selected.
    void (*prepare)(MemoryWindowState& window);
    void (*run)(MemoryWindowState& window, FileSystem& fileSystem);
    // The position in a clean run's journal of the call whose success puts the new content in place.
    // A failure at or before it must leave the old content; a failure after it finds the new one.
    std::size_t (*pointOfNoReturn)(const std::vector<Call>& journal);
    // The position in a clean run's journal up to which the calls make a quiet step, whose failure
    // ends the command without a word and without a change.
    std::size_t (*quietUntil)(const std::vector<Call>& journal);
    // Calls that a clean run must make in this order, among others: what makes the new content
    // durable before it counts, and what keeps other processes out meanwhile.
    std::vector<Call> requiredSteps;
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
};

// The position in `journal` of the nth (from 1) call of kind `call`, if the journal has one.
[[nodiscard]] std::optional<std::size_t> positionOf(const std::vector<Call>& journal, Call call, int nth);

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

#include "WritingScenarios.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>

#include "commands/Commands.h"
#include "support/RaisedBy.h"
#include "support/Windows1251.h"

namespace {

// The user's own attribute on every scenario's dictionary.
constexpr const char* kAttribute = "user.trovelin-test";
constexpr std::string_view kAttributeValue = "kept";

std::size_t firstOf(const std::vector<Call>& journal, Call call, std::size_t from = 0) {
    return static_cast<std::size_t>(
        std::find(journal.begin() + static_cast<std::ptrdiff_t>(from), journal.end(), call) -
        journal.begin());
}

WritingScenario adding(bool throughLink) {
    WritingScenario scenario{
        .name = throughLink ? "AddThroughLink" : "Add",
        .throughLink = throughLink,
        // Without a line end after пёс: the append ends that line first.
        .before = "кот\r\nпёс"_cp1251,
        .after = "кот\r\nпёс\r\nмир\r\n"_cp1251,
        .listAfterEarlyFailure = {"кот"_cp1251, "пёс"_cp1251},
        .prepare =
            [](MemoryWindowState& window, FileSystem& fileSystem) {
                openDictionary(window, fileSystem);
                window.typed = "мир"_cp1251;
            },
        .run = [](MemoryWindowState& window, FileSystem& fileSystem) { addWord(window, fileSystem); },
        // The appended line is the user's once it is on disk.
        .pointOfNoReturn = [](const std::vector<Call>& journal) { return firstOf(journal, Call::Fsync); },
        // Opening the file to see whether the list is its copy is quiet: it ends before the file is
        // closed again.
        .quietUntil = [](const std::vector<Call>& journal) { return firstOf(journal, Call::Close); },
        // The look for a safety copy; the file opened, looked at and closed: the list is its copy, and
        // answers whether it holds the word; opened again under the lock and looked at;
        // the last byte read to see whether the last line ends; the line ended and appended, flushed,
        // and looked at in place.
        .calls = {{Call::Stat, 1},
                  {Call::Lstat, 6},
                  {Call::Statfs, 2},
                  {Call::Open, 2},
                  {Call::Fstat, 5},
                  {Call::Close, 2},
                  {Call::Lock, 1},
                  {Call::Pread, 1},
                  {Call::Write, 1, 7},
                  {Call::Fsync, 1}},
        // Locked before the append, on disk before the record lets go of the file.
        .requiredSteps = {Call::Lock, Call::Write, Call::Fsync, Call::Close},
        // The looks for a safety copy and at the folder's kind, which find nothing either way, and the
        // looks at the file once the line is on disk, without which the file is read again.
        .sparedFailures = {{{Call::Stat, 1}},
                           {{Call::Lstat, 1}},
                           {{Call::Statfs, 1}},
                           {{Call::Statfs, 2}},
                           {{Call::Lstat, 6}},
                           {{Call::Fstat, 5}}},
    };
    if (throughLink) {
        // Every look at the name follows the link too.
        scenario.calls.front().whole = scenario.calls.front().oneByte = 6;
        scenario.sparedFailures.push_back({{Call::Stat, 6}});
    }
    return scenario;
}

WritingScenario deleting(bool throughLink) {
    WritingScenario scenario{
        .name = throughLink ? "DeleteThroughLink" : "Delete",
        .throughLink = throughLink,
        // в, а, б unsorted and unterminated; б is selected and deleted.
        .before = "в\r\nа\r\nб"_cp1251,
        .after = "а\r\nв\r\n"_cp1251,
        .listAfterEarlyFailure = {"а"_cp1251, "в"_cp1251},
        .prepare =
            [](MemoryWindowState& window, FileSystem& fileSystem) {
                openDictionary(window, fileSystem);
                window.typed = "б"_cp1251;
                findWord(window);
            },
        .run = [](MemoryWindowState& window,
                  FileSystem& fileSystem) { deleteSelectedWord(window, fileSystem); },
        // The names are swapped, and the swap stands once the old file that came out is removed.
        .pointOfNoReturn =
            [](const std::vector<Call>& journal) {
                return firstOf(journal, Call::Unlinkat, firstOf(journal, Call::Renameat));
            },
        .quietUntil = [](const std::vector<Call>&) { return std::size_t{0}; },
        // The look for a safety copy; opened under the lock and looked at; the leftovers swept, the
        // new file made without a name, given the old one's owner, attribute and mode, written and
        // flushed, linked in under a temporary name, swapped with the old one, which is looked at and
        // removed, and the folder flushed.
        .calls = {{Call::Stat, 2},    {Call::Lstat, 3},      {Call::Statfs, 1},     {Call::Open, 2},
                  {Call::Fstat, 5},   {Call::Lock, 1},       {Call::ListFolder, 1}, {Call::Openat, 2},
                  {Call::Fchown, 1},  {Call::Flistxattr, 2}, {Call::Fgetxattr, 2},  {Call::Fsetxattr, 1},
                  {Call::Fchmod, 1},  {Call::Write, 1, 6},   {Call::Fsync, 2},      {Call::Linkat, 1},
                  {Call::Fstatat, 4}, {Call::Close, 4},      {Call::Renameat, 1},   {Call::Unlinkat, 1}},
        // Locked before the check; the owner, the attribute and the mode given before the first byte;
        // the new file on disk before the rename, the folder after it.
        .requiredSteps = {Call::Lock, Call::Fchown, Call::Fsetxattr, Call::Fchmod, Call::Write, Call::Fsync,
                          Call::Renameat, Call::Fsync},
        // The looks for a safety copy and at the folder's kind; the look at /proc before the unnamed
        // file, whose failure makes
        // a named one; the unnamed file refused, which leaves the file to be written over in place;
        // the sweep for leftovers; the attribute's copy, which the content does without; the look at
        // the new file in place, without which the file is read again; the folder that cannot be
        // opened to be flushed; and the closes of descriptors that wrote nothing.
        .sparedFailures = {{{Call::Stat, 1}},
                           {{Call::Lstat, 1}},
                           {{Call::Statfs, 1}},
                           {{Call::Fstat, 3}},
                           {{Call::Openat, 1}, EACCES},
                           {{Call::ListFolder, 1}},
                           {{Call::Stat, 2}},
                           {{Call::Flistxattr, 1}},
                           {{Call::Flistxattr, 2}},
                           {{Call::Fgetxattr, 1}},
                           {{Call::Fgetxattr, 2}},
                           {{Call::Fsetxattr, 1}},
                           {{Call::Fstatat, 4}},
                           {{Call::Openat, 2}, EACCES},
                           {{Call::Close, 2}},
                           {{Call::Close, 3}},
                           {{Call::Close, 4}}},
    };
    if (throughLink) {
        // Every look at the name follows the link too; the look at /proc is the fourth stat.
        scenario.calls.front().whole = scenario.calls.front().oneByte = 4;
        for (SparedFailure& spared : scenario.sparedFailures) {
            if (spared.at == NthCall{Call::Stat, 2}) spared.at.nth = 4;
        }
    }
    return scenario;
}

// Add to a list that is no copy of the file, the dictionary opened twice: Add reads the file to see
// whether it holds the word, and lists the file again once the word is in it.
WritingScenario addingReadingTheFile() {
    WritingScenario scenario = adding(false);
    scenario.name = "AddReadingTheFile";
    scenario.listAfterEarlyFailure = {"кот"_cp1251, "кот"_cp1251, "пёс"_cp1251, "пёс"_cp1251};
    scenario.prepare = [](MemoryWindowState& window, FileSystem& fileSystem) {
        openDictionary(window, fileSystem);
        openDictionary(window, fileSystem);
        window.typed = "мир"_cp1251;
    };
    // Opening for the read is quiet: it ends before the first read.
    scenario.quietUntil = [](const std::vector<Call>& journal) { return firstOf(journal, Call::Read); };
    // As Add to the file's copy, but with the file read and looked at once read, and the read again
    // that lists the file once the word is in it: its look for a safety copy, its open, reads and looks.
    scenario.calls = {{Call::Stat, 2},  {Call::Lstat, 10},   {Call::Statfs, 3}, {Call::Open, 3},
                      {Call::Fstat, 8}, {Call::Read, 4},     {Call::Close, 3},  {Call::Lock, 1},
                      {Call::Pread, 1}, {Call::Write, 1, 7}, {Call::Fsync, 1}};
    // Read, then locked before the append, on disk before the record lets go of the file.
    scenario.requiredSteps = {Call::Read, Call::Lock, Call::Write, Call::Fsync, Call::Close};
    // Those of Add to the copy, and the looks at the file once each read has read it, which then counts
    // as not read whole: the file is read again under the lock, or listed by another read.
    scenario.sparedFailures = {
        {{Call::Stat, 1}},   {{Call::Lstat, 1}}, {{Call::Statfs, 1}}, {{Call::Statfs, 2}}, {{Call::Lstat, 3}},
        {{Call::Fstat, 2}},  {{Call::Lstat, 7}}, {{Call::Fstat, 6}},  {{Call::Stat, 2}},   {{Call::Lstat, 8}},
        {{Call::Statfs, 3}}, {{Call::Fstat, 8}}, {{Call::Lstat, 10}}};
    return scenario;
}

WritingScenario deletingInPlace() {
    WritingScenario scenario = deleting(false);
    scenario.name = "DeleteInPlace";
    scenario.secondName = true;
    // The new content is the file's once it is on disk: the second flush, after the copy's.
    scenario.pointOfNoReturn = [](const std::vector<Call>& journal) {
        return firstOf(journal, Call::Fsync, firstOf(journal, Call::Ftruncate));
    };
    // The look for a safety copy; opened under the lock and looked at; the private folder made,
    // looked at and opened, the copy made in it and filled with the old content, the new and the
    // record, read back and flushed; the file opened again to be written over from its start, cut
    // to the new length and flushed, and looked at; the copy removed.
    scenario.calls = {{Call::Stat, 2},      {Call::Lstat, 3},      {Call::Statfs, 1},  {Call::Open, 3},
                      {Call::Fstat, 7},     {Call::Lock, 1},       {Call::Mkdir, 2},   {Call::Openat, 1},
                      {Call::Pread, 4},     {Call::Write, 3, 200}, {Call::Fsync, 2},   {Call::Pwrite, 1, 6},
                      {Call::Ftruncate, 1}, {Call::Close, 4},      {Call::Unlinkat, 1}};
    // The safety copy, old content, new content and record, on disk before the first byte is written
    // over; the new content and length, on disk, before the copy goes.
    scenario.requiredSteps = {Call::Lock,   Call::Write,     Call::Write, Call::Fsync,
                              Call::Pwrite, Call::Ftruncate, Call::Fsync, Call::Unlinkat};
    // The look for a safety copy; the look at the file written, without which it is read again; the
    // closes once it is on disk; the removal of the copy, which the next command settles.
    scenario.sparedFailures = {{{Call::Stat, 1}},  {{Call::Statfs, 1}}, {{Call::Lstat, 1}},
                               {{Call::Fstat, 7}}, {{Call::Close, 1}},  {{Call::Close, 2}},
                               {{Call::Close, 3}}, {{Call::Close, 4}},  {{Call::Unlinkat, 1}}};
    return scenario;
}

}  // namespace

const std::vector<WritingScenario>& writingScenarios() {
    static const std::vector<WritingScenario> scenarios = {adding(false),     deleting(false),
                                                           adding(true),      deleting(true),
                                                           deletingInPlace(), addingReadingTheFile()};
    return scenarios;
}

std::vector<std::string> namesOf(const WritingScenario& scenario) {
    std::vector<std::string> names = {std::string(kDictionaryFile)};
    if (scenario.secondName) names.emplace_back(kSecondName);
    if (scenario.throughLink) names.emplace_back(kLinkTarget);
    std::sort(names.begin(), names.end());
    return names;
}

PreparedScenario::PreparedScenario(const WritingScenario& scenario) : scenario(scenario) {
    const std::string_view file = scenario.throughLink ? kLinkTarget : kDictionaryFile;
    dir.write(file, scenario.before);
    hasAttribute = ::setxattr(dir.file(file).c_str(), kAttribute, kAttributeValue.data(),
                              kAttributeValue.size(), 0) == 0;
    if (scenario.throughLink) std::filesystem::create_symlink(kLinkTarget, dir.file(kDictionaryFile));
    if (scenario.secondName)
        std::filesystem::create_hard_link(dir.file(kDictionaryFile), dir.file(kSecondName));
    // The test's file system, which ends a read that never ends.
    FaultyFileSystem preparing;
    scenario.prepare(window, preparing);
    window.warnings.clear();
}

RunOutcome PreparedScenario::run(FileSystem& fileSystem) {
    RunOutcome outcome;
    outcome.failure = raisedBy([&] { scenario.run(window, fileSystem); });
    outcome.file = dir.read(kDictionaryFile);
    outcome.names = dir.names();
    outcome.linkKept = std::filesystem::is_symlink(dir.file(kDictionaryFile));
    outcome.list = window.entries();
    outcome.selected = window.list.selected();
    outcome.warnings = window.warnings;
    char value[16];
    const ssize_t got = ::getxattr(dir.file(kDictionaryFile).c_str(), kAttribute, value, sizeof value);
    outcome.attributeKept =
        got >= 0 && std::string_view(value, static_cast<std::size_t>(got)) == kAttributeValue;
    return outcome;
}

std::optional<std::size_t> positionOf(const std::vector<Call>& journal, Call call, int nth) {
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i] == call && --nth == 0) return i;
    }
    return std::nullopt;
}

void runClean(const WritingScenario& scenario, Writes writes, std::vector<Call>& journal) {
    FaultyFileSystem clean;
    limitWrites(clean, writes);
    const RunOutcome outcome = PreparedScenario(scenario).run(clean);
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    ASSERT_EQ(outcome.file, scenario.after);
    journal = clean.journal();
}

bool copiesAttributes(Call call) {
    return call == Call::Flistxattr || call == Call::Fgetxattr || call == Call::Fsetxattr;
}

std::vector<ScenarioRow> scenarioRows() {
    std::vector<ScenarioRow> rows;
    for (const WritingScenario& scenario : writingScenarios()) {
        for (const Writes writes : {Writes::Whole, Writes::OneByte})
            rows.push_back({&scenario, writes, std::string(scenario.name) + std::string(nameSuffix(writes))});
    }
    return rows;
}

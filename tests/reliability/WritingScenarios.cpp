#include "WritingScenarios.h"

#include <algorithm>
#include <filesystem>

#include "commands/Commands.h"
#include "support/RaisedBy.h"

namespace {

std::size_t firstOf(const std::vector<Call>& journal, Call call, std::size_t from = 0) {
    return static_cast<std::size_t>(
        std::find(journal.begin() + static_cast<std::ptrdiff_t>(from), journal.end(), call) -
        journal.begin());
}

WritingScenario adding(bool throughLink) {
    return {
        throughLink ? "AddThroughLink" : "Add",
        throughLink,
        // кот, пёс without a line end; мир is added.
        "\xEA\xEE\xF2\r\n\xEF\xB8\xF1",
        "\xEA\xEE\xF2\r\n\xEF\xB8\xF1\r\n\xEC\xE8\xF0\r\n",
        {"\xEA\xEE\xF2", "\xEF\xB8\xF1"},
        [](MemoryWindowState& window) {
            openDictionary(window, FileSystem::system());
            window.typed = "\xEC\xE8\xF0";
        },
        [](MemoryWindowState& window, FileSystem& fileSystem) { addWord(window, fileSystem); },
        // The appended line is the user's once it is on disk.
        [](const std::vector<Call>& journal) { return firstOf(journal, Call::Fsync); },
        // Opening for the duplicate scan is quiet: it ends before the first read.
        [](const std::vector<Call>& journal) { return firstOf(journal, Call::Read); },
        // Scanned, then locked before the append, on disk before the record lets go of the file.
        {Call::Read, Call::Lock, Call::Write, Call::Fsync, Call::Close},
    };
}

WritingScenario deleting(bool throughLink) {
    return {
        throughLink ? "DeleteThroughLink" : "Delete",
        throughLink,
        // в, а, б unsorted and unterminated; б is selected and deleted.
        "\xE2\r\n\xE0\r\n\xE1",
        "\xE0\r\n\xE2\r\n",
        {"\xE0", "\xE2"},
        [](MemoryWindowState& window) {
            openDictionary(window, FileSystem::system());
            window.typed = "\xE1";
            findWord(window);
        },
        [](MemoryWindowState& window, FileSystem& fileSystem) { deleteSelectedWord(window, fileSystem); },
        // The names are swapped, and the swap stands once the old file that came out is removed.
        [](const std::vector<Call>& journal) {
            return firstOf(journal, Call::Unlinkat, firstOf(journal, Call::Renameat));
        },
        [](const std::vector<Call>&) { return std::size_t{0}; },
        // Locked before the check; the new file on disk before the rename, the folder after it.
        {Call::Lock, Call::Write, Call::Fsync, Call::Renameat, Call::Fsync},
    };
}

WritingScenario deletingInPlace() {
    WritingScenario scenario = deleting(false);
    scenario.name = "DeleteInPlace";
    scenario.secondName = true;
    // The new content is the file's once it is on disk: the second flush, after the copy's.
    scenario.pointOfNoReturn = [](const std::vector<Call>& journal) {
        return firstOf(journal, Call::Fsync, firstOf(journal, Call::Ftruncate));
    };
    // The copy on disk before the first byte is written over; the new length, on disk, before the copy
    // goes.
    scenario.requiredSteps = {Call::Lock,      Call::Pwrite, Call::Fsync,   Call::Write,
                              Call::Ftruncate, Call::Fsync,  Call::Unlinkat};
    return scenario;
}

}  // namespace

const std::vector<WritingScenario>& writingScenarios() {
    static const std::vector<WritingScenario> scenarios = {adding(false), deleting(false), adding(true),
                                                           deleting(true), deletingInPlace()};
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
    if (scenario.throughLink) {
        dir.write(kLinkTarget, scenario.before);
        std::filesystem::create_symlink(kLinkTarget, dir.file(kDictionaryFile));
    } else {
        dir.write(kDictionaryFile, scenario.before);
    }
    if (scenario.secondName)
        std::filesystem::create_hard_link(dir.file(kDictionaryFile), dir.file(kSecondName));
    scenario.prepare(window);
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
    return outcome;
}

std::optional<std::size_t> positionOf(const std::vector<Call>& journal, Call call, int nth) {
    for (std::size_t i = 0; i < journal.size(); ++i) {
        if (journal[i] == call && --nth == 0) return i;
    }
    return std::nullopt;
}

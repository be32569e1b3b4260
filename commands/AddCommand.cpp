#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/Commands.h"
#include "commands/FileName.h"
#include "commands/ListReload.h"
#include "commands/Warnings.h"
#include "files/DictionaryFile.h"

namespace {

// Why no dictionary line can hold the word, if none can: it would be cut on reading, split into
// several lines, or is not Windows-1251 at all.
std::optional<std::string_view> refusalOf(const std::optional<std::string>& word) {
    if (!word || word->find_first_of("\r\n") != std::string::npos) return warning::kWordInvalid;
    if (word->size() > kWordLimit) return warning::kWordTooLong;
    return std::nullopt;
}

// The scan reads to the end even after a match, so a read failure anywhere is reported.
bool fileHolds(DictionaryFile& file, std::string_view word) {
    bool present = false;
    check(file.findWord(word, present));
    return present;
}

// Lists the word just appended in its place, for a list that is a copy of the file it went to; false,
// the list as it was, when the list cannot take it, and the file is then read again.
bool takeWord(WordList& list, std::string_view word, const FileIdentity& before, const FileIdentity& after) {
    try {
        list.insertFromFile(word, before, after);
    } catch (const EListError&) {
        return false;
    }
    return true;
}

}  // namespace

void addWord(WindowState& window, FileSystem& fileSystem) {
    const std::optional<std::string> word = window.word();
    if (const auto refusal = refusalOf(word)) {
        window.showWarning(*refusal);
        return;
    }
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    // Only the scan may be stopped: the record tells nothing of its append, which runs to its end.
    file.reportProgressTo(window.progress());
    // A dictionary that has no file gets none from Add: it needs to exist first, even empty.
    if (file.openForUpdate().failed()) return;
    // The scan takes no lock, so that no reader holds another up; under the write lock, a file that
    // changed since it was scanned is scanned again, so two Adds of one word write it once.
    bool present = fileHolds(file, *word);
    if (!present) {
        bool readAgain = false;
        check(file.lockForAppending(readAgain));
        if (readAgain) present = fileHolds(file, *word);
    }
    WordList& list = window.wordList();
    if (present) {
        check(file.close());
        window.showWarning(warning::kWordPresent);
        // A list that is the file as scanned already shows what a reload would.
        if (file.readOneVersion() && list.isCopyOf(file.identity())) {
            list.clearSelection();
            return;
        }
    } else {
        check(file.startAppending());
        const FileIdentity scanned = file.identity();
        check(file.writeWord(*word));
        check(file.close());
        // A list that was the file as scanned, under the lock that kept it so, is the file now once
        // it takes the word too.
        if (file.written() && list.isCopyOf(scanned) && takeWord(list, *word, scanned, *file.written()))
            return;
    }
    reloadWordList(window, fileSystem);
}

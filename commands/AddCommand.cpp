#include <optional>
#include <string>
#include <string_view>

#include "commands/Commands.h"
#include "commands/EInOutError.h"
#include "commands/FileName.h"
#include "commands/InterruptedDelete.h"
#include "commands/ListReload.h"
#include "commands/SlicedScan.h"
#include "commands/Warnings.h"
#include "commands/WriteLock.h"
#include "files/FileScan.h"
#include "files/LockedFile.h"

namespace {

// Why no dictionary line can hold the word, if none can: it would be cut on reading, split into
// several lines, or is not Windows-1251 at all.
std::optional<std::string_view> refusalOf(const std::optional<std::string>& word) {
    if (!word || word->find_first_of("\r\n") != std::string::npos) return warning::kWordInvalid;
    if (word->size() > kWordLimit) return warning::kWordTooLong;
    return std::nullopt;
}

// The word appended to the file, and the file as it was locked just before.
struct Addition {
    FileIdentity before;
    Appended appended;
};

// Appends the word under the write lock, unless the file holds it; none when it does. A file that
// changed since it was scanned is scanned again under the lock, so two Adds of one word write it once.
// The lock goes on return, before the list is read again.
std::optional<Addition> appendUnlessPresent(WindowState& window, const DictionaryFile& file,
                                            std::string_view word, const Scanned& scanned) {
    LockedFile locked(file);
    check(takeWriteLock(window, locked));
    if (locked.identity() != scanned.file && check(locked.holds(word))) return std::nullopt;
    const FileIdentity before = locked.identity();
    return Addition{before, check(locked.append(word))};
}

// Lists the word just appended in its place, for a list that was a copy of the file it went to;
// false, the list as it was, when the list cannot take it, and the file is then read again.
bool takeWord(WindowState& window, std::string_view word, const Addition& added) {
    ListOrigin& origin = window.listOrigin();
    if (!added.appended.written || !origin.isCopyOf(added.before)) return false;
    try {
        window.wordList().insert(word);
    } catch (const EListError&) {
        return false;
    }
    origin.wordAppended(added.before, added.appended.written);
    return true;
}

// Whether the file holds the word, and the version that said so.
struct Search {
    bool present = false;
    Scanned scanned;
};

// Looks for the word in the file just opened. A list that holds the words of that very version
// answers at once: its words are the file's, read by the rule that a scan reads by. Otherwise the
// file is read, taking no lock, so that no reader holds another up; a scan always runs to the end, so
// a read failure anywhere is reported.
Search lookForWord(WindowState& window, FileScan& scan, std::string_view word) {
    if (window.listOrigin().isCopyOf(scan.identity())) {
        const Search listed{window.wordList().holds(word), {scan.identity(), true}};
        check(scan.close());
        return listed;
    }
    const std::optional<bool> inSlices = findWordInSlices(scan, word);
    const bool present = inSlices ? *inSlices : check(scan.findWord(word));
    return {present, check(scan.finish())};
}

}  // namespace

void addWord(WindowState& window, FileSystem& fileSystem) {
    const std::optional<std::string> word = window.word();
    if (const auto refusal = refusalOf(word)) {
        window.showWarning(*refusal);
        return;
    }
    const DictionaryFile file = namedDictionary(window, fileSystem);
    recoverInterruptedDelete(window, file);
    // Only the scans may be stopped: the file's progress hears nothing of the append, which runs to
    // its end.
    FileScan scan(file);
    // A dictionary that has no file gets none from Add: it needs to exist first, even empty.
    if (scan.open().failed()) return;
    const auto [present, scanned] = lookForWord(window, scan, *word);
    // A word seen in a file that changed while it was scanned is looked for again under the lock.
    const std::optional<Addition> added =
        present && scanned.oneVersion ? std::nullopt : appendUnlessPresent(window, file, *word, scanned);
    if (!added) {
        window.showWarning(warning::kWordPresent);
        // A list that is the file as scanned already shows what a reload would.
        if (present && scanned.oneVersion && window.listOrigin().isCopyOf(scanned.file)) {
            window.wordList().clearSelection();
            return;
        }
        reloadWordList(window, fileSystem);
        return;
    }
    if (takeWord(window, *word, *added)) return;
    try {
        reloadWordList(window, fileSystem);
    } catch (const EInOutError& failure) {
        // The word is in the file all the same, and the user must not take it for lost.
        if (failure.error() == IoError::DictionaryTooLarge) throw EInOutError(IoError::AddedButTooLarge);
        throw;
    }
}

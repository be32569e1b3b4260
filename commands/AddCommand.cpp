#include <optional>
#include <string>
#include <string_view>

#include "commands/Commands.h"
#include "commands/EInOutError.h"
#include "commands/FileName.h"
#include "commands/ListReload.h"
#include "commands/Warnings.h"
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

// Lists the word just appended in its place, for a list that was a copy of the file it went to;
// false, the list as it was, when the list cannot take it, and the file is then read again.
bool takeWord(WindowState& window, std::string_view word, const FileIdentity& before,
              const Appended& appended) {
    ListOrigin& origin = window.listOrigin();
    if (!appended.written || !origin.isCopyOf(before)) return false;
    try {
        window.wordList().insert(word);
    } catch (const EListError&) {
        return false;
    }
    origin.wordAppended(before, appended.written);
    return true;
}

}  // namespace

void addWord(WindowState& window, FileSystem& fileSystem) {
    const std::optional<std::string> word = window.word();
    if (const auto refusal = refusalOf(word)) {
        window.showWarning(*refusal);
        return;
    }
    const DictionaryFile file = namedDictionary(window, fileSystem);
    // Only the scan may be stopped: the file's progress hears nothing of the append, which runs to
    // its end.
    FileScan scan(file);
    // A dictionary that has no file gets none from Add: it needs to exist first, even empty.
    if (scan.open().failed()) return;
    // The scan takes no lock, so that no reader holds another up; a scan always runs to the end, so a
    // read failure anywhere is reported.
    const bool presentWhenScanned = check(scan.findWord(*word));
    const Scanned scanned = check(scan.finish());
    bool present = presentWhenScanned;
    // Under the write lock, a file that changed since it was scanned is scanned again, so two Adds of
    // one word write it once.
    LockedFile locked(file);
    if (!present) {
        check(locked.lock());
        if (locked.identity() != scanned.file) present = check(locked.holds(*word));
    }
    if (present) {
        window.showWarning(warning::kWordPresent);
        // A list that is the file as scanned already shows what a reload would.
        if (presentWhenScanned && scanned.oneVersion && window.listOrigin().isCopyOf(scanned.file)) {
            window.wordList().clearSelection();
            return;
        }
    } else {
        // The list that was the file as locked is the file now once it takes the word too.
        const FileIdentity before = locked.identity();
        const Appended appended = check(locked.append(*word));
        if (takeWord(window, *word, before, appended)) return;
    }
    reloadWordList(window, fileSystem);
}

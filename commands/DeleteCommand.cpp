#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "commands/CommandProgress.h"
#include "commands/Commands.h"
#include "commands/EInOutError.h"
#include "commands/FileName.h"
#include "commands/InterruptedDelete.h"
#include "commands/ListLines.h"
#include "commands/ListOrigin.h"
#include "commands/ListReload.h"
#include "commands/Warnings.h"
#include "commands/WriteLock.h"
#include "files/ContentReplacement.h"
#include "files/LockedFile.h"

namespace {

// Puts the word that a stopped Delete removed back in the list, which then holds the file's words
// again, as it did before.
void putBack(WindowState& window, const std::optional<std::string>& removed, const ListOrigin& before) {
    if (removed) window.wordList().insert(*removed);
    window.listOrigin() = before;
}

}  // namespace

void deleteSelectedWord(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    ListOrigin& origin = window.listOrigin();
    const DictionaryFile file = namedDictionary(window, fileSystem);
    recoverInterruptedDelete(window, file);
    // The lock proves that the file exists and may be written, and keeps other writers of the
    // program out while the file is compared and replaced.
    LockedFile locked(file);
    const Result<> lockedResult = takeWriteLock(window, locked);
    // A folder that keeps no two writers apart is never written, so the word stays in the list too.
    if (lockedResult.failed() && lockedResult.error() == IoError::UnguardedFolder) check(lockedResult);
    // The file is rewritten from the list, so the list must hold that file's words as they are now
    // (see ListOrigin). The file is compared, not the spelling of its name. Where it differs, the user
    // is shown the file as it is now, to choose the word from again.
    if (!lockedResult.failed() && !origin.mayBeWrittenOver(locked.identity())) {
        locked.unlock();
        window.showWarning(showFileAsItIs(window, fileSystem) ? warning::kListReloaded : warning::kOpenFirst);
        return;
    }
    std::optional<std::string> removed;
    if (const auto selected = list.selected()) removed = std::string(list.at(*selected));
    const ListOrigin before = origin;
    list.removeSelected();
    // Until the new content is in place, the file still holds the word that the list has lost.
    if (removed) origin.diverged();
    check(lockedResult);
    Replaced replaced;
    try {
        ContentReplacement replacement(locked);
        check(replacement.start());
        writeListInOrder(list, replacement);
        replaced = check(replacement.commit());
    } catch (const CommandCancelled&) {
        // The user took the Delete back before the new content was in place, and the file still holds
        // the word, so the list shows it again: a later Delete would otherwise drop it unasked.
        putBack(window, removed, before);
        throw;
    }
    // What reads the file afresh below waits for no lock of this command's.
    locked.unlock();
    // From here the file is replaced, which no Cancel could undo, so none is offered for what is left.
    window.progress().endCancelling();
    // The list is what was written, so it is read again only when the file in place could not be
    // seen to be just that. A replacement that could not be made sure on disk is told afterwards.
    if (replaced.written) {
        origin.becameCopyOf(*replaced.written);
    } else {
        reloadWordList(window, fileSystem);
    }
    if (replaced.notMadeSure) throw EInOutError(*replaced.notMadeSure);
}

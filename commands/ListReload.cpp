/*
 * Refills the word list from the dictionary file, either emptying it first and reading into it, or
 * reading into a separate batch that replaces it only when whole.
 */
#include "commands/ListReload.h"

#include <utility>

#include "commands/EInOutError.h"
#include "commands/FileName.h"
#include "commands/InterruptedDelete.h"
#include "commands/ReadIntoList.h"
#include "files/FileScan.h"

void reloadWordList(WindowState& window, FileSystem& fileSystem) {
    // Emptied before any step that can throw, so a failure there leaves no origin that would let
    // Delete write the empty list.
    window.wordList().clear();
    window.listOrigin().diverged();
    const DictionaryFile file = namedDictionary(window, fileSystem);
    recoverInterruptedDelete(window, file);
    FileScan scan(file);
    check(scan.open());
    readIntoList(scan, window, WhenCancelled::KeepWordsRead);
}

bool showFileAsItIs(WindowState& window, FileSystem& fileSystem) {
    const DictionaryFile file = namedDictionary(window, fileSystem);
    recoverInterruptedDelete(window, file);
    FileScan scan(file);
    if (scan.open().failed()) return false;
    WordBatch batch;
    const FileIdentity read = readIntoBatch(scan, batch, window.progress(), WhenCancelled::DropWordsRead);
    try {
        window.wordList().replaceWith(std::move(batch));
    } catch (const EListTooLarge&) {
        throw EInOutError(IoError::DictionaryTooLarge);
    }
    // Set only once replaceWith has succeeded, so a throw leaves the old list with its old origin.
    window.listOrigin().becameCopyOf(read);
    return true;
}

/*
 * Merges the named dictionary's words into the list, keeping what it already holds.
 */
#include "commands/Commands.h"
#include "commands/FileName.h"
#include "commands/InterruptedDelete.h"
#include "commands/ReadIntoList.h"
#include "files/FileScan.h"

void openDictionary(WindowState& window, FileSystem& fileSystem) {
    const DictionaryFile file = namedDictionary(window, fileSystem);
    recoverInterruptedDelete(window, file);
    FileScan scan(file);
    // A file that cannot be opened leaves the list untouched and raises nothing.
    if (scan.open().failed()) return;
    readIntoList(scan, window, WhenCancelled::DropWordsRead);
}

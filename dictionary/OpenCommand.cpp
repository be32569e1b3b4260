/*
 * Reads the window's dictionary file into its list; a failed open returns silently, before the
 * list is touched.
 */
#include "Commands.h"
#include "DictionaryFile.h"
#include "FileName.h"
#include "ReadIntoList.h"

void openDictionary(WindowState& window, FileSystem& fileSystem) {
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    file.reportProgressTo(window.progress());
    if (file.openForReading().failed()) return;
    readIntoList(file, window.wordList(), WhenCancelled::DropWordsRead);
}

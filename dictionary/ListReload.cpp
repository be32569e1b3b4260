/*
 * Refills a window's word list from its dictionary file: old words go first, and a failed open
 * raises before anything is read.
 */
#include "ListReload.h"

#include "DictionaryFile.h"
#include "FileName.h"
#include "ReadIntoList.h"

void reloadWordList(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    list.clear();
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    file.reportProgressTo(window.progress());
    check(file.openForReading());
    readIntoList(file, list, WhenCancelled::KeepWordsRead);
}

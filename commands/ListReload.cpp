#include "commands/ListReload.h"

#include <utility>

#include "commands/FileName.h"
#include "commands/ReadIntoList.h"
#include "files/DictionaryFile.h"

void reloadWordList(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    list.clear();
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    file.reportProgressTo(window.progress());
    check(file.openForReading());
    readIntoList(file, list, WhenCancelled::KeepWordsRead);
}

bool showFileAsItIs(WindowState& window, FileSystem& fileSystem) {
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    file.reportProgressTo(window.progress());
    WordBatch batch;
    try {
        check(file.openForReading());
        if (!readIntoBatch(file, batch)) return false;
        window.wordList().replaceWith(std::move(batch), file.identity());
    } catch (const EInOutError&) {
        return false;
    } catch (const EListError&) {
        return false;
    }
    return true;
}

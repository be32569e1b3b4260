#include "commands/Commands.h"
#include "commands/FileName.h"
#include "commands/ReadIntoList.h"
#include "files/DictionaryFile.h"

void openDictionary(WindowState& window, FileSystem& fileSystem) {
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    file.reportProgressTo(window.progress());
    if (file.openForReading().failed()) return;
    readIntoList(file, window.wordList(), WhenCancelled::DropWordsRead);
}

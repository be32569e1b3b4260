#include <string>

#include "Commands.h"
#include "DictionaryFile.h"
#include "FileName.h"
#include "ListFill.h"

void openDictionary(WindowState& window, FileSystem& fileSystem) {
    const std::string fileName = dictionaryFileName(window.dictionaryName());
    DictionaryFile file(fileName, fileSystem);
    if (file.openForReading().failed()) return;
    readIntoList(file, fileName, window.wordList());
}

#include <cstddef>
#include <string>

#include "Commands.h"
#include "DictionaryFile.h"
#include "FileName.h"
#include "ListFill.h"
#include "Warnings.h"

void deleteSelectedWord(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    const std::string fileName = dictionaryFileName(window.dictionaryName());
    // The file is rewritten from the list, so the list must hold that file's words, read whole: not
    // another dictionary's, not a read cut short by a failure.
    if (list.origin() != fileName) {
        window.showWarning(warning::kOpenFirst);
        return;
    }
    list.removeSelected();
    {
        DictionaryFile file(fileName, fileSystem);
        // Appending writes nothing here; it proves that the file exists and may be written.
        check(file.openForAppending());
        check(file.create());
        for (std::size_t i = 0; i < list.count(); ++i) {
            check(file.writeWord(list.at(static_cast<std::ptrdiff_t>(i))));
        }
        check(file.close());
    }
    reloadWordList(window, fileSystem);
}

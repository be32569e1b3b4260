#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "commands/CommandProgress.h"
#include "commands/Commands.h"
#include "commands/FileName.h"
#include "commands/ListReload.h"
#include "commands/Warnings.h"
#include "files/DictionaryFile.h"

namespace {

// How many words ahead of the one being written the next is fetched.
constexpr std::size_t kFetchAhead = 16;

// The words lie among the list's bytes in the order they were read, not in list order, so each is
// asked for a few words ahead: memory then fetches it while the words before it are written.
void writeInListOrder(const WordList& list, DictionaryFile& file) {
    const std::size_t count = list.count();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count) __builtin_prefetch(list.at(i + kFetchAhead).data());
        check(file.writeWord(list.at(i)));
    }
}

}  // namespace

void deleteSelectedWord(WindowState& window, FileSystem& fileSystem) {
    WordList& list = window.wordList();
    DictionaryFile file(dictionaryFileName(window.dictionaryName()), fileSystem);
    file.reportProgressTo(window.progress());
    // Appending writes nothing here; it proves that the file exists and may be written, and holds the
    // lock under which the file is compared and replaced.
    const IoResult opened = file.openForAppending();
    // The file is rewritten from the list, so the list must hold that file's words, read whole: not
    // another dictionary's, not a read cut short, not a version that something else has changed since.
    // The file is compared, not the spelling of its name. Where it differs, the user is shown the file
    // as it is now, to choose the word from again.
    if (!opened.failed() && list.origin() != file.identity()) {
        // Nothing was written, so whatever the close says, the lock goes with it.
        (void)file.close();
        window.showWarning(showFileAsItIs(window, fileSystem) ? warning::kListReloaded : warning::kOpenFirst);
        return;
    }
    std::optional<std::string> removed;
    if (const auto selected = list.selected()) removed = std::string(list.at(*selected));
    list.removeSelected();
    check(opened);
    IoResult closed;
    try {
        check(file.create());
        writeInListOrder(list, file);
        closed = file.close();
    } catch (const CommandCancelled&) {
        // The user took the Delete back before the new content was in place, and the file still holds
        // the word, so the list shows it again: a later Delete would otherwise drop it unasked. With
        // it, the list holds the file's words again; where the file kept its version too (a new file
        // not yet renamed over it, not one written back in place), the next Delete goes ahead at once.
        if (removed) {
            WordBatch word;
            word.add(*removed);
            list.merge(std::move(word), file.identity(), true);
        }
        throw;
    }
    // From here the file may be replaced, which no Cancel could undo, so none is offered for what is left.
    window.progress().endCancelling();
    // Once the new content is in place, the list shows it even when making the rename durable failed;
    // that failure is shown afterwards. The list is what was written, so it is read again only when
    // the file in place could not be seen to be just that.
    if (!file.replaced()) check(closed);
    if (file.written()) {
        list.writtenWholeTo(*file.written());
    } else {
        reloadWordList(window, fileSystem);
    }
    check(closed);
}

#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>

#include "files/ContentChecksum.h"
#include "files/DictionaryFile.h"
#include "files/FileIdentity.h"
#include "files/FileReader.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// What a finished scan read: the file as it was opened, and whether it stayed so to the end, which
// makes the words read those of that one version.
struct Scanned {
    FileIdentity file;
    bool oneVersion = false;
};

// One read of a dictionary file from its start. It takes no lock, so that nothing it does can make
// another process wait; another program may write the file meanwhile, which finish() tells.
class FileScan {
  public:
    explicit FileScan(const DictionaryFile& file)
        : fs_(file.fileSystem),
          progress_(file.progress),
          file_(file.fileSystem, file.path),
          reader_(file.fileSystem, file.path) {}

    // Opens the file afresh, for reading from its start. Only a regular file (or a link to one) is a
    // dictionary: anything else fails with AccessDenied (see OpenedFile).
    [[nodiscard]] Result<> open();

    // Opens the file afresh after `pause`, which lets another program's writes pass first.
    [[nodiscard]] Result<> openAgainAfter(std::chrono::milliseconds pause);

    // Reads the next block into `place` and gives the words of its whole lines; see
    // FileReader::readLines(). Gives true once the file has ended.
    template <ReadPlace Place, typename OnWord>
    [[nodiscard]] Result<bool> readLines(Place& place, OnWord&& onWord) {
        return reader_.readLines(place, std::forward<OnWord>(onWord));
    }

    // Reads every word left, calling onWord(word) for each in order; `word` is valid during the call.
    // Lines are found many at a time, so this is the fast way through a whole file.
    template <typename OnWord>
    [[nodiscard]] Result<> readEachWord(OnWord&& onWord) {
        return reader_.readEachWord(std::forward<OnWord>(onWord));
    }

    // Reads every word left, and gives whether one of them is `word`, which holds no CR or LF and is
    // at most kWordLimit bytes: the fast way to look for one word. Reads to the end even so.
    [[nodiscard]] Result<bool> findWord(std::string_view word) { return reader_.findWord(word); }

    // Whether the file may be read in parts at once (readAt()): not where its checksum, which takes
    // the bytes in their order, tells its versions apart.
    [[nodiscard]] bool readsInParts() const;
    // Reads up to `size` bytes at `offset` and gives how many, for a reader that reads several parts of
    // the file at once on threads of its own; see FileReader::readAt(). Safe on any thread while the
    // scan is open.
    [[nodiscard]] Result<std::size_t> readAt(char* into, std::size_t size, std::uint64_t offset) {
        return reader_.readAt(into, size, offset);
    }
    // Whether a line that starts in bytes [from, to) of the file yields `word`, for a search of several
    // parts at once on threads of its own; see FileReader::findWordIn(). Safe on any thread while the
    // scan is open.
    [[nodiscard]] Result<bool> findWordIn(std::string_view word, std::uint64_t from, std::uint64_t to,
                                          ReadBuffer& buffer) {
        return reader_.findWordIn(word, from, to, buffer);
    }
    // Tells the progress how far such reads have come; it may throw to stop them.
    void tellProgress() { reader_.tellProgress(); }

    // Closes the file read to its end, and tells which version the words read are of; in a folder
    // where only the content tells versions apart, the version carries the content read.
    [[nodiscard]] Result<Scanned> finish();

    // Closes the file unread, for a command that learnt what it needed from the look at it on opening.
    [[nodiscard]] Result<> close() { return file_.close(); }

    // The file as opened.
    [[nodiscard]] const FileIdentity& identity() const { return file_.identity(); }
    // Its size then, which progress is told in bytes of.
    [[nodiscard]] std::uint64_t openedSize() const { return identity().size; }

  private:
    FileSystem& fs_;
    FileProgress* progress_;
    OpenedFile file_;
    FileReader reader_;
    // Of every byte read, where the content is the proof of a version.
    ContentChecksum checksum_;
};

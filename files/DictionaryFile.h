#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/Appender.h"
#include "files/FileIdentity.h"
#include "files/FileProgress.h"
#include "files/FileReader.h"
#include "files/FileSystem.h"
#include "files/InPlaceRewrite.h"
#include "files/IoResult.h"
#include "files/OpenedFile.h"
#include "files/Replacement.h"

// One dictionary file as one command uses it: bound to a name, then opened, used and closed in the
// order that the command gives. Every step returns its result, so it can be used quietly; wrap it in
// check() to make it raising. The record composes the mechanisms, each of its own: the open with its
// identity and lock (OpenedFile), reading (FileReader), appending with undo (Appender), the
// replacement of the whole content (Replacement), and its rewrite in place where a replacement could
// not keep the file as it was (InPlaceRewrite).
//
// Reading takes no lock, so that a reader never holds up a writer; what was read is of one version
// only when the file was not changed meanwhile, which close() looks at (readOneVersion()). Writing
// takes the file's write lock (see OpenedFile) and never leaves a file half-changed.
class DictionaryFile {
  public:
    DictionaryFile(std::string path, FileSystem& fileSystem);
    ~DictionaryFile();
    DictionaryFile(const DictionaryFile&) = delete;
    DictionaryFile& operator=(const DictionaryFile&) = delete;

    // Tells `progress` of every block read, of every block that a replacement writes, and of a wait
    // for the lock, from here on, so that the user can follow and stop a long read, replacement or
    // wait; what `progress` throws to stop a step passes through, and the record then undoes its work as
    // when a step fails. Appending tells nothing: the lines it adds reach the file whole or not at
    // all, never stopped half-way. `progress` must outlive the record.
    void reportProgressTo(FileProgress& progress) { progress_ = &progress; }

    // Opens an existing file for reading from its start. Only a regular file (or a link to one) is a
    // dictionary: a folder, FIFO or device fails with 5 without being opened.
    [[nodiscard]] IoResult openForReading();

    // Opens an existing file for reading from its start, to append to it afterwards: reading takes
    // no lock, and lockForAppending() makes sure that what was read is still the file.
    [[nodiscard]] IoResult openForUpdate();

    // Takes the write lock for appending to a record opened by openForUpdate(). When the file is no
    // longer the one read, `readAgain` is set and the record reads the locked file from its start,
    // which then stays as read until startAppending(). A file that may be read but not written fails
    // here with the refusal.
    [[nodiscard]] IoResult lockForAppending(bool& readAgain);

    // Ends the reading of a record opened by openForUpdate() and goes on appending at the file's end,
    // locking it first if lockForAppending() did not; a file changed since it was read then fails with
    // kFileChanged. When its last line has no line end, the first write ends that line first.
    [[nodiscard]] IoResult startAppending();

    // Opens an existing regular file for adding lines at its end, under the write lock.
    [[nodiscard]] IoResult openForAppending();

    // Starts new content for the file opened for appending, which replaces the old content whole at
    // close(); the lock stays held until then. A symbolic link keeps pointing at the file replaced.
    // Where a new file could not be what the old one was (see Replacement::start()), or the file has
    // more than one name, the new content is written over the old one in place instead.
    [[nodiscard]] IoResult create();

    // Reads every word left, calling onWord(word) for each in order; `word` is valid during the call.
    // Returns the first failing step's result, the words before it given. Lines are found many at a
    // time, so this is the fast way through a whole file.
    template <typename OnWord>
    [[nodiscard]] IoResult readEachWord(OnWord&& onWord);

    // Reads every word left, and sets `found` to whether one of them is `word`, which holds no CR or
    // LF and is at most kWordLimit bytes: the fast way to look for one word. Reads to the end even so,
    // and returns the first failing step's result.
    [[nodiscard]] IoResult findWord(std::string_view word, bool& found);

    // Reads the next block into `place` and gives the words of its whole lines, for a reader that
    // keeps the words where they were read; see FileReader::readLines().
    template <ReadPlace Place, typename OnWord>
    [[nodiscard]] IoResult readLines(Place& place, OnWord&& onWord, bool& ended);

    // Writes the word's bytes and CR LF. A failure may surface here, at a later write or at close().
    [[nodiscard]] IoResult writeWord(std::string_view word);

    // Finishes what the record was opened for: a written file is on disk when this succeeds.
    [[nodiscard]] IoResult close();

    // The file opened last and its version when opened, or when its lock was taken.
    [[nodiscard]] const FileIdentity& identity() const { return file_.identity(); }

    // The size of the file when it was last opened. Progress is told in bytes of it; for a
    // replacement it is the size of the replaced file, the new content's estimate.
    [[nodiscard]] std::uint64_t openedSize() const { return identity().size; }

    // Whether the last close() of a record opened for reading found the file as it was when opened:
    // the words read are then of that one version.
    [[nodiscard]] bool readOneVersion() const { return readOneVersion_; }

    // The file as the last close() of appended or created content left it, once on disk and in place
    // under the name: what a list that holds exactly those words was written whole to. None when the
    // name was not seen to lead to the file written, holding only what was written to it.
    [[nodiscard]] const std::optional<FileIdentity>& written() const { return written_; }

    // Whether the last close() of created content put it in place, even if it failed afterwards,
    // when it made sure of the rename on disk.
    [[nodiscard]] bool replaced() const { return replaced_; }

  private:
    enum class Mode { Closed, Reading, Appending, Replacing, Rewriting };

    IoResult open(OpenedFile::Access access);
    IoResult checkReading() const;
    IoResult closeReading();
    IoResult closeAppending();
    IoResult closeReplacing();
    // Drops whatever is open without finishing it, undoing any change to the file.
    void release();

    FileSystem& fs_;
    std::string path_;
    FileProgress* progress_ = nullptr;
    Mode mode_ = Mode::Closed;
    OpenedFile file_;
    // Whether file_ was opened for writing, and so holds the write lock where the file system keeps
    // locks.
    bool openForWriting_ = false;
    FileReader reader_;
    std::optional<Appender> appender_;
    std::optional<Replacement> replacement_;
    std::optional<InPlaceRewrite> rewrite_;
    bool readOneVersion_ = false;
    bool replaced_ = false;
    std::optional<FileIdentity> written_;
};

template <typename OnWord>
IoResult DictionaryFile::readEachWord(OnWord&& onWord) {
    if (IoResult result = checkReading(); result.failed()) return result;
    return reader_.readEachWord(std::forward<OnWord>(onWord));
}

template <ReadPlace Place, typename OnWord>
IoResult DictionaryFile::readLines(Place& place, OnWord&& onWord, bool& ended) {
    if (IoResult result = checkReading(); result.failed()) return result;
    return reader_.readLines(place, std::forward<OnWord>(onWord), ended);
}

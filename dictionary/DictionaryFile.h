#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "CommandProgress.h"
#include "FileIdentity.h"
#include "FileSystem.h"
#include "IoResult.h"
#include "LineCursor.h"

// One dictionary file as one command uses it: bound to a name, then opened, used and closed in the
// order that the command gives. Every step returns its result, so it can be used quietly; wrap it in
// check() to make it raising.
//
// Reading follows the line rule of dictionary files: LF or CR LF ends a line, any other CR is
// dropped, a line yields its first kWordLimit bytes and the rest is skipped without being held in
// memory, and a last line without a line end still counts. A read that goes on past twice the file's
// size at open and 64 MiB more is not of a file that an editor or another copy of the program is
// growing: it is endless, like the kernel's pseudo-files that report no size, and the step fails with
// kEndlessFile.
//
// Every open record holds an advisory lock on its file until it is closed or dropped: shared while
// reading, exclusive while it may append or replace, so that two processes of the program never write
// one file at once and a reader never sees another's half-done change. A lock held elsewhere is
// waited for about two seconds; then the open fails with the lock call's error. The lock is taken on
// the file that the name names once it is held: a file replaced meanwhile is opened again.
//
// Writing never leaves a file half-changed:
// - Opened for appending, the new lines reach the file when close() writes them out (or sooner, once
//   they fill the buffer), and close() succeeds only once they are on disk. A failed write cuts the
//   file back, through the record's own descriptor and under its lock, to the length it had when the
//   lock was taken, and so does dropping the record unclosed.
// - After create(), the lines go into a new file beside the one replaced, private to its writer from
//   its creation and given the replaced file's permission bits, owner and group (where allowed) and
//   extended attributes before the first byte. close() puts it in place with one rename, made only
//   while the name still names the locked file. Until then, and whenever a step fails, the old file
//   stays as it was and nothing of the new one is left.
class DictionaryFile {
  public:
    DictionaryFile(std::string path, FileSystem& fileSystem);
    ~DictionaryFile();
    DictionaryFile(const DictionaryFile&) = delete;
    DictionaryFile& operator=(const DictionaryFile&) = delete;

    // Tells `progress` of every block read, and of every block that a replacement writes, from here
    // on, so that the user can follow and stop a long read or replacement; a step throws
    // CommandCancelled when told to stop, and the record then undoes its work as when a step fails.
    // Appending tells nothing: the lines it adds reach the file whole or not at all, never stopped
    // half-way. `progress` must outlive the record.
    void reportProgressTo(CommandProgress& progress) { progress_ = &progress; }

    // Opens an existing file for reading from its start, under the shared lock. Only a regular file
    // (or a link to one) is a dictionary: a folder, FIFO or device fails with 5, so it can neither
    // block nor flood the list.
    [[nodiscard]] IoResult openForReading();

    // Opens an existing file for reading from its start under the exclusive lock, so that what is
    // read stays true until startAppending() appends to it. A file that may be read but not written
    // opens all the same; startAppending() then fails with the refusal.
    [[nodiscard]] IoResult openForUpdate();

    // Ends the reading of a record opened by openForUpdate() and goes on appending at the file's end.
    // When its last line has no line end, the first write ends that line first.
    [[nodiscard]] IoResult startAppending();

    // Opens an existing regular file for adding lines at its end, under the exclusive lock.
    [[nodiscard]] IoResult openForAppending();

    // Starts new content for the file opened for appending, which replaces the old content whole at
    // close(); the lock stays held until then. A symbolic link keeps pointing at the file replaced.
    [[nodiscard]] IoResult create();

    // Sets `end` when no line is left to read, reading ahead as far as it takes to know.
    [[nodiscard]] IoResult atEnd(bool& end);

    // Reads the next line's word. `word` stays valid until the next step.
    [[nodiscard]] IoResult readWord(std::string_view& word);

    // Reads every word left, calling onWord(word) for each in order; `word` is valid during the call.
    // Returns the first failing step's result, the words before it given. Lines are found many at a
    // time, so this is the fast way through a whole file.
    template <typename OnWord>
    [[nodiscard]] IoResult readEachWord(OnWord&& onWord);

    // Reads up to `size` of the file's next bytes, as they are, into `into`, and says how many in
    // `got`: 0 at the end. For a reader that splits the lines itself; bytes that atEnd() or readWord()
    // read ahead come first.
    [[nodiscard]] IoResult readBytes(char* into, std::size_t size, std::size_t& got);

    // Writes the word's bytes and CR LF. A failure may surface here, at a later write or at close().
    [[nodiscard]] IoResult writeWord(std::string_view word);

    // Finishes what the record was opened for: a written file is on disk when this succeeds.
    [[nodiscard]] IoResult close();

    // The file opened last and its version when its lock was taken.
    [[nodiscard]] const FileIdentity& identity() const { return identity_; }

    // The size of the file when it was last opened. Progress is told in bytes of it; for a
    // replacement it is the size of the replaced file, the new content's estimate.
    [[nodiscard]] std::uint64_t openedSize() const { return identity_.size; }

    // Whether the last close() of created content put it in place, even if it failed afterwards,
    // when it made sure of the rename on disk.
    [[nodiscard]] bool replaced() const { return replaced_; }

  private:
    enum class Mode { Closed, Reading, Appending, Replacing };

    IoResult openLocked(int flags, int lock);
    // Takes the identity of the locked file; `current` says whether the name still names it.
    IoResult identify(bool& current);
    void allocateBuffer();
    IoResult checkReading() const;
    IoResult fill();
    // The one read of the file's bytes: counts them, fails an endless file, and tells the progress.
    IoResult readBlock(char* into, std::size_t size, std::size_t& got);
    IoResult put(std::string_view bytes);
    IoResult flush();
    IoResult startTemporary();
    void removeLeftovers();
    IoResult giveReplacedAttributes();
    IoResult linkTemporary();
    IoResult renameOverLockedFile();
    IoResult closeAppending();
    IoResult closeReplacing();
    IoResult closeDescriptor();
    IoResult flushFolder();
    [[nodiscard]] off_t lengthWhenOpened() const { return static_cast<off_t>(identity_.size); }
    // Drops whatever is open without finishing it, undoing any change to the file.
    void release();

    FileSystem& fs_;
    std::string path_;
    Mode mode_ = Mode::Closed;
    int fd_ = -1;
    FileIdentity identity_;
    // The locked file's status: permission bits, owner and group for a replacement.
    struct stat lockedStatus_ {};
    // Why a record opened for update could only be opened for reading.
    IoResult writeRefusal_;
    CommandProgress* progress_ = nullptr;
    // Bytes read or written since the last open or create().
    std::uint64_t transferred_ = 0;

    // Read-ahead while reading, its lines walked by lines_; pending output while writing, bytes up to
    // end_.
    std::unique_ptr<char[]> buffer_;
    LineCursor lines_;
    std::size_t end_ = 0;

    // Appending: the line end owed to an unterminated last line, and whether a write may have grown
    // the file, which undoing then cuts back to its length when opened.
    std::string_view lineEndFirst_;
    bool grewFile_ = false;

    // Replacing: the replaced file's descriptor, which keeps the lock, a handle of its folder, its
    // name there (a link's target's), and the new content's name there once it has one.
    int lockedFd_ = -1;
    int folderFd_ = -1;
    std::string target_;
    std::string temporary_;
    bool replaced_ = false;
};

template <typename OnWord>
IoResult DictionaryFile::readEachWord(OnWord&& onWord) {
    if (IoResult result = checkReading(); result.failed()) return result;
    for (;;) {
        const char* const buffer = buffer_.get();
        lines_.takeWords(buffer_.get(), [&](std::size_t offset, std::size_t length) {
            onWord(std::string_view(buffer + offset, length));
        });
        if (lines_.atFileEnd()) return {};
        if (IoResult result = fill(); result.failed()) return result;
    }
}

#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FileSystem.h"
#include "IoResult.h"

// A word read from a dictionary file is at most this many bytes: the rest of a longer line is skipped.
inline constexpr std::size_t kWordLimit = 25;

// One dictionary file as one command uses it: bound to a name, then opened, used and closed in the
// order that the command gives. Every step returns its result, so it can be used quietly; wrap it in
// check() to make it raising.
//
// Reading follows the line rule of dictionary files: LF or CR LF ends a line, any other CR is
// dropped, a line yields its first kWordLimit bytes and the rest is skipped without being held in
// memory, and a last line without a line end still counts.
//
// Writing never leaves a file half-changed:
// - Opened for appending, the new lines reach the file when close() writes them out (or sooner, once
//   they fill the buffer), and close() succeeds only once they are on disk. A failed write or close
//   cuts the file back to its old length, and so does dropping the record unclosed.
// - After create(), the lines go into a temporary file beside the target, and close() puts it in
//   place with one rename. Until then, and whenever a step fails, the old file stays as it was.
class DictionaryFile {
  public:
    explicit DictionaryFile(std::string path, FileSystem& fileSystem = FileSystem::system());
    ~DictionaryFile();
    DictionaryFile(const DictionaryFile&) = delete;
    DictionaryFile& operator=(const DictionaryFile&) = delete;

    // Opens an existing file for reading from its start. Only a regular file (or a link to one) is a
    // dictionary: a folder, FIFO or device fails with 5, so it can neither block nor flood the list.
    [[nodiscard]] IoResult openForReading();

    // Opens an existing regular file for adding lines at its end. When its last line has no line
    // end, the first write ends that line first.
    [[nodiscard]] IoResult openForAppending();

    // Starts new content for the file, created if it does not exist, which replaces the old content
    // whole at close(). The file keeps its permission bits, owner and group; a symbolic link keeps
    // pointing at it. A record that is open is dropped first, undoing whatever it wrote.
    [[nodiscard]] IoResult create();

    // Sets `end` when no line is left to read, reading ahead as far as it takes to know.
    [[nodiscard]] IoResult atEnd(bool& end);

    // Reads the next line's word. `word` stays valid until the next step.
    [[nodiscard]] IoResult readWord(std::string_view& word);

    // Writes the word's bytes and CR LF. A failure may surface here, at a later write or at close().
    [[nodiscard]] IoResult writeWord(std::string_view word);

    // Finishes what the record was opened for: a written file is on disk when this succeeds.
    [[nodiscard]] IoResult close();

    // The name the record is bound to, as given.
    [[nodiscard]] const std::string& path() const { return path_; }

    // The size of the file when it was last opened for reading or appending.
    [[nodiscard]] std::uint64_t openedSize() const { return openedSize_; }

  private:
    enum class Mode { Closed, Reading, Appending, Replacing };

    IoResult openRegular(int flags);
    void allocateBuffer();
    IoResult fill();
    IoResult put(std::string_view bytes);
    IoResult flush();
    IoResult closeAppending();
    IoResult closeReplacing();
    IoResult closeDescriptor();
    [[nodiscard]] off_t lengthWhenOpened() const { return static_cast<off_t>(openedSize_); }
    // Drops whatever is open without finishing it, undoing any change to the file.
    void release();

    FileSystem& fs_;
    std::string path_;
    Mode mode_ = Mode::Closed;
    int fd_ = -1;
    std::uint64_t openedSize_ = 0;

    // Read-ahead while reading, pending output while writing: bytes begin_..end_ are in use.
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    char word_[kWordLimit] = {};

    // Appending: the line end owed to an unterminated last line, and whether a write may have grown
    // the file, which undoing then cuts back to its length when opened.
    std::string_view lineEndFirst_;
    bool grewFile_ = false;

    // Replacing: the file to replace (a link's target), the new content's file beside it, and the
    // replaced file's permission bits, owner and group to give the new one; none for a new file.
    std::string target_;
    std::string temporary_;
    std::optional<struct stat> replacedStatus_;
};

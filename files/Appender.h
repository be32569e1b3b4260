#pragma once

#include <optional>
#include <string_view>

#include "files/FileSystem.h"
#include "files/LineWriter.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// Adds lines at the end of a file opened for writing and locked, whole or not at all. The lines
// reach the file when finish() writes them out (or sooner, once they fill the buffer), and finish()
// succeeds only once they are on disk, in the file that the name still names. A failed write cuts the
// file back, through the locked descriptor, to the length it had when locked, and so does undo().
class Appender {
  public:
    Appender(FileSystem& fileSystem, const OpenedFile& file)
        : fs_(fileSystem), file_(file), lines_(fileSystem) {}

    // Looks at the file's last byte: when its last line has no line end, the first write ends that
    // line first.
    [[nodiscard]] Result<> start();

    [[nodiscard]] Result<> writeWord(std::string_view word);

    // Writes the lines out and onto the disk, then makes sure that they went into the dictionary: an
    // editor that saved another file in its place meanwhile got them into the old one, which is then
    // cut back, and the step fails with IoError::FileChanged.
    [[nodiscard]] Result<> finish();

    // Takes back every byte written, when any was.
    void undo();

    // The file as finish() left it, when the name led to it then holding the locked file's bytes and
    // the lines written, and nothing else; none when that could not be told.
    [[nodiscard]] const std::optional<FileIdentity>& written() const { return written_; }

  private:
    // Whether the name is known to lead elsewhere than to the file written, whose status after the
    // write is `written`.
    [[nodiscard]] bool lostTheName(const struct stat& written) const;

    FileSystem& fs_;
    const OpenedFile& file_;
    LineWriter lines_;
    // The line end owed to an unterminated last line.
    std::string_view lineEndFirst_;
    std::optional<FileIdentity> written_;
};

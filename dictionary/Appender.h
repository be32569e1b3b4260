#pragma once

#include <string_view>

#include "FileSystem.h"
#include "IoResult.h"
#include "LineWriter.h"
#include "OpenedFile.h"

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
    [[nodiscard]] IoResult start();

    [[nodiscard]] IoResult writeWord(std::string_view word);

    // Writes the lines out and onto the disk, then makes sure that they went into the dictionary: an
    // editor that saved another file in its place meanwhile got them into the old one, which is then
    // cut back, and the step fails with kFileChanged.
    [[nodiscard]] IoResult finish();

    // Takes back every byte written, when any was.
    void undo();

  private:
    // Whether the name is known to lead elsewhere than to the file written.
    [[nodiscard]] bool lostTheName() const;

    FileSystem& fs_;
    const OpenedFile& file_;
    LineWriter lines_;
    // The line end owed to an unterminated last line.
    std::string_view lineEndFirst_;
};

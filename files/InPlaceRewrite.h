#pragma once

#include <optional>
#include <string_view>

#include "files/FileIdentity.h"
#include "files/FileProgress.h"
#include "files/FileSystem.h"
#include "files/LineWriter.h"
#include "files/OpenedFile.h"
#include "files/Result.h"
#include "files/SafetyCopy.h"

// New content written over a locked file in place, for a file that a rename could not keep as it was
// (its folder takes no new file, its owner or group could not be given to a new one, or it has more
// than one name): owner, group, mode, access lists and every hard link stay. The old content goes into
// a safety copy first (see SafetyCopy), and the new content after it; only once both are there, and
// the copy's record is on disk, does finish() write the new content over the file, cut it to its
// length and flush it, and then remove the copy. Until finish() the file is not touched; a step of
// finish() that fails writes the old content back; a crash leaves the copy for the next command on
// the file to roll back from.
class InPlaceRewrite {
  public:
    InPlaceRewrite(FileSystem& fileSystem, const OpenedFile& locked, FileProgress* progress)
        : fs_(fileSystem), locked_(locked), progress_(progress), copy_(fileSystem), lines_(fileSystem) {}
    ~InPlaceRewrite() { abandon(); }
    InPlaceRewrite(const InPlaceRewrite&) = delete;
    InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;

    // Makes the safety copy of the old content.
    [[nodiscard]] Result<> start();

    // Writes the word as a line of the new content, into the safety copy for now.
    [[nodiscard]] Result<> writeWord(std::string_view word) { return lines_.writeWord(word); }
    // Writes lines made already (see formatLine()) as they are, as writeWord() does.
    [[nodiscard]] Result<> writeLines(std::string_view lines) { return lines_.writeLines(lines); }

    // Puts the new content in the file, on disk, and removes the copy.
    [[nodiscard]] Result<> finish();

    // Leaves the file with its old content, and removes the copy once the file holds it.
    void abandon();

    // The file as finish() left it, when it then held just what was written; none when that could not
    // be told.
    [[nodiscard]] const std::optional<FileIdentity>& written() const { return written_; }

  private:
    // Whether the locked file is still in the version that was locked.
    [[nodiscard]] Result<> checkLockedVersion() const;

    FileSystem& fs_;
    const OpenedFile& locked_;
    FileProgress* progress_;
    SafetyCopy copy_;
    LineWriter lines_;
    // The descriptor that writes over the file, from its start.
    int fd_ = -1;
    // Whether finish() began to write over the file, and whether it put the new content on disk.
    bool overwriting_ = false;
    bool finished_ = false;
    std::optional<FileIdentity> written_;
};

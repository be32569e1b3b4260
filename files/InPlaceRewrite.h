#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/FileIdentity.h"
#include "files/FileProgress.h"
#include "files/FileSystem.h"
#include "files/LineWriter.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// New content written over a locked file in place, for a file that a rename could not keep as it was
// (its folder takes no new file, its owner or group could not be given to a new one, or it has more
// than one name): owner, group, mode, access lists and every hard link stay. Before the first byte, a
// private copy of the old content is made and flushed in the user's cache folder
// ($XDG_CACHE_HOME/trovelin, else ~/.cache/trovelin); finish() writes the rest, cuts the file to the
// new length and flushes it, and only then removes the copy. A step that fails writes the copy back;
// a crash leaves the copy there, so that the file or the copy always holds every word.
class InPlaceRewrite {
  public:
    InPlaceRewrite(FileSystem& fileSystem, const OpenedFile& locked, FileProgress* progress)
        : fs_(fileSystem), locked_(locked), progress_(progress), lines_(fileSystem) {}
    ~InPlaceRewrite() { abandon(); }
    InPlaceRewrite(const InPlaceRewrite&) = delete;
    InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;

    // Makes the copy of the old content and opens the file for writing over it.
    [[nodiscard]] Result<> start();

    [[nodiscard]] Result<> writeWord(std::string_view word) { return lines_.writeWord(word); }

    // Puts the new content on disk and removes the copy.
    [[nodiscard]] Result<> finish();

    // Puts the old content back where any of the new was written, and removes the copy once the file
    // holds what it held.
    void abandon();

    // The file as finish() left it, when it then held just what was written; none when that could not
    // be told.
    [[nodiscard]] const std::optional<FileIdentity>& written() const { return written_; }

  private:
    Result<> makeCopy();
    // The descriptor that writes over the file.
    Result<int> openForWritingOver() const;
    Result<> writeCopyBack();
    void removeCopy();

    FileSystem& fs_;
    const OpenedFile& locked_;
    FileProgress* progress_;
    LineWriter lines_;
    int copyFd_ = -1;
    std::string copyPath_;
    std::uint64_t copied_ = 0;
    // The descriptor that writes over the file, opened without O_APPEND.
    int fd_ = -1;
    // Whether finish() began, which may cut the file even when nothing is written.
    bool finishBegun_ = false;
    bool finished_ = false;
    std::optional<FileIdentity> written_;
};

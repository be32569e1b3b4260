#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/FileProgress.h"
#include "files/FileSystem.h"
#include "files/LineWriter.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// New content for a locked file, which replaces the old content whole with one rename. The lines go
// into a new file beside the one replaced, private to its writer from its creation and given the
// replaced file's permission bits, owner and group (where allowed) and extended attributes before the
// first byte. finish() puts it in place only while the name still names the locked file as it was
// locked: where the file system can swap two names, it swaps them and looks at what came out, and
// swaps back unless that was the locked file. Until then, and whenever a step fails, the old file
// stays as it was and nothing of the new one is left. A symbolic link keeps pointing at the file
// replaced.
class Replacement {
  public:
    Replacement(FileSystem& fileSystem, OpenedFile& locked, FileProgress* progress)
        : fs_(fileSystem), locked_(locked), progress_(progress), lines_(fileSystem) {}
    ~Replacement() { abandon(); }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Makes the new file, and gives whether it can be what the old one was. Where it cannot, and
    // nothing is left: the folder takes no new file, or the file's owner, group or mode could not be
    // given to it. A file system that keeps no owners or modes has none to keep.
    [[nodiscard]] Result<bool> start();

    [[nodiscard]] Result<> writeWord(std::string_view word) { return lines_.writeWord(word); }
    // Writes lines made already (see formatLine()) as they are, as writeWord() does.
    [[nodiscard]] Result<> writeLines(std::string_view lines) { return lines_.writeLines(lines); }

    // Puts the new content in place, on disk.
    [[nodiscard]] Result<> finish();

    // Whether finish() put the new content in place, even if it failed afterwards, when it made sure
    // of the rename on disk.
    [[nodiscard]] bool replaced() const { return replaced_; }

    // Removes whatever it made that is not in place.
    void abandon();

    // The new file as finish() put it in place, when the name was seen to lead to it then; none when
    // that could not be told.
    [[nodiscard]] const std::optional<FileIdentity>& placed() const { return placed_; }

  private:
    [[nodiscard]] bool procShowsDescriptors() const;
    Result<> createTemporary();
    Result<> createNamedTemporary();
    void removeLeftovers();
    // Gives whether the new file could take them.
    Result<bool> giveReplacedAttributes();
    // Gives the new file, whose status once written is `written`, a name of its own in the folder.
    Result<> linkTemporary(const struct stat& written);
    void notePlaced(const struct stat& written);
    [[nodiscard]] Result<> checkLockedVersion() const;
    Result<> putInPlace();
    // Gives whether the names were swapped.
    Result<bool> exchange();
    Result<> flushFolder();

    FileSystem& fs_;
    OpenedFile& locked_;
    FileProgress* progress_;
    LineWriter lines_;
    // A handle of the locked file's folder, its name there (a link's target's), the new file's
    // descriptor, and its name there once it has one.
    int folderFd_ = -1;
    std::string target_;
    int fd_ = -1;
    std::string temporary_;
    bool replaced_ = false;
    std::optional<FileIdentity> placed_;
};

#pragma once

#include <optional>
#include <string_view>

#include "files/DictionaryFile.h"
#include "files/FileIdentity.h"
#include "files/FileReader.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// What an append left: the file as it stands after it, when the name led to it then holding the
// locked file's bytes and the lines appended, and nothing else; none when that could not be told.
struct Appended {
    std::optional<FileIdentity> written;
};

// A dictionary file opened for writing under its write lock (see OpenedFile), which it holds until it
// is destroyed. A lock held elsewhere is waited for, telling the file's progress at every retry.
// The lock binds only this program: an editor may still write the file or save another in its place,
// which every step that writes looks for first.
class LockedFile {
  public:
    explicit LockedFile(const DictionaryFile& file)
        : fs_(file.fileSystem),
          progress_(file.progress),
          file_(file.fileSystem, file.path),
          reader_(file.fileSystem, file_.path()) {}
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens the file that the name names and takes its write lock. A file that may be read but not
    // written fails here with the system's refusal.
    [[nodiscard]] Result<> lock();

    // The file as it was when the lock was taken.
    [[nodiscard]] const FileIdentity& identity() const { return file_.identity(); }

    // Whether the locked file holds `word` (no CR or LF, at most kWordLimit bytes): reads it from its
    // start, once, through the locked descriptor, so that what is read is what the lock keeps.
    [[nodiscard]] Result<bool> holds(std::string_view word);

    // Settles every safety copy that an interrupted rewrite in place of this file left (see
    // settleSafetyCopies()), and gives whether the file got its old content back from one.
    [[nodiscard]] Result<bool> settleSafetyCopies();

    // Adds `word` as a line at the file's end, whole or not at all, and makes sure it is on disk in the
    // file that the name still names; a file changed since it was locked is not written (FileChanged).
    // When the file's last line has no line end, that line is ended first.
    [[nodiscard]] Result<Appended> append(std::string_view word);

  private:
    friend class ContentReplacement;

    FileSystem& fs_;
    FileProgress* progress_;
    OpenedFile file_;
    FileReader reader_;
    // Whether new content took the file's place under its name, so that this descriptor is the last
    // one of the file replaced.
    bool replaced_ = false;
};

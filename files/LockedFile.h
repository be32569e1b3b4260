#pragma once

#include <optional>
#include <string_view>

#include "files/DictionaryFile.h"
#include "files/FileIdentity.h"
#include "files/FileReader.h"
#include "files/LockFile.h"
#include "files/OpenedFile.h"
#include "files/Result.h"

// What taking the lock found: the holder of a lock file left behind that it took over, if any (see
// LockFile).
struct Locked {
    std::optional<LockHolder> tookOverFrom;
};

// What an append left: the file as it stands after it, when the name led to it then holding the
// locked file's bytes and the lines appended, and nothing else; none when that could not be told.
struct Appended {
    std::optional<FileIdentity> written;
};

// A dictionary file opened for writing under its write lock (see OpenedFile), which it holds until it
// is destroyed; in a shared folder, under a lock file beside it too (see LockFile and FolderKind). A
// lock held elsewhere is waited for, telling the file's progress at every retry. The locks bind only
// this program: an editor may still write the file or save another in its place, which every step
// that writes looks for first.
class LockedFile {
  public:
    explicit LockedFile(const DictionaryFile& file)
        : fs_(file.fileSystem),
          progress_(file.progress),
          file_(file.fileSystem, file.path),
          reader_(file.fileSystem, file.path) {}
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // Opens the file that the name names and takes its write lock. A file that may be read but not
    // written fails here with the system's refusal, and one in a folder that cannot keep two writers
    // apart with UnguardedFolder.
    [[nodiscard]] Result<Locked> lock();

    // The file as it was when the lock was taken; where only the content tells versions apart, with
    // the content it held then.
    [[nodiscard]] const FileIdentity& identity() const { return identity_; }

    // Whether the locked file holds `word` (no CR or LF, at most kWordLimit bytes): reads it from its
    // start, once, through the locked descriptor, so that what is read is what the lock keeps.
    [[nodiscard]] Result<bool> holds(std::string_view word);

    // Lets the file go: closes it, which ends the write lock, and removes the lock file. What reads
    // the file afresh next, in this very command, then waits for nothing of its own.
    void unlock();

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
    std::optional<LockFile> lockFile_;
    OpenedFile file_;
    FileIdentity identity_;
    FileReader reader_;
    // Whether new content took the file's place under its name, so that this descriptor is the last
    // one of the file replaced.
    bool replaced_ = false;
};

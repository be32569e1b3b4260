#include "files/LockedFile.h"

#include "files/Appender.h"
#include "files/FileRange.h"
#include "files/FolderKind.h"
#include "files/SafetyCopies.h"

LockedFile::~LockedFile() { unlock(); }

void LockedFile::unlock() {
    // The last descriptor of a replaced file: its close frees that file's blocks and drops its pages
    // from the cache, which for a large dictionary takes longer than reading the new one back, and
    // tells nobody anything.
    if (replaced_ && file_.isOpen()) {
        fs_.closeInBackground(file_.release());
    } else {
        (void)file_.close();
    }
    lockFile_.reset();
}

Result<Locked> LockedFile::lock() {
    const FolderKind kind = folderKindOf(fs_, file_.path());
    if (kind == FolderKind::Unguarded) return IoError::UnguardedFolder;
    Locked locked;
    if (kind == FolderKind::Shared) {
        lockFile_.emplace(fs_, file_.path(), progress_);
        Result<std::optional<LockHolder>> taken = lockFile_->take();
        if (taken.failed()) {
            lockFile_.reset();
            return taken.error();
        }
        locked.tookOverFrom = *taken;
    }
    if (Result<> opened = file_.open(OpenedFile::Access::Write, progress_, kind); opened.failed())
        return opened.error();
    identity_ = file_.identity();
    if (contentIsTheProof(kind)) {
        const Result<ContentMark> content = markOf(fs_, file_.fd());
        if (content.failed()) return content.error();
        identity_.content = *content;
    }
    return locked;
}

Result<bool> LockedFile::settleSafetyCopies() { return ::settleSafetyCopies(fs_, file_); }

Result<bool> LockedFile::holds(std::string_view word) {
    reader_.start(file_.fd(), identity().size, progress_);
    return reader_.findWord(word);
}

Result<Appended> LockedFile::append(std::string_view word) {
    // Since the file was locked, an editor may have written it or saved another in its place:
    // appending then would join the word to a line without its end, or add it to a file that has lost
    // its name.
    const Result<bool> unchanged = file_.isUnchanged();
    if (unchanged.failed()) return unchanged.error();
    if (!*unchanged) return IoError::FileChanged;
    Appender appender(fs_, file_);
    Result<> result = appender.start();
    if (!result.failed()) result = appender.writeWord(word);
    if (!result.failed()) result = appender.finish();
    if (result.failed()) {
        appender.undo();
        return result.error();
    }
    const Appended appended{appender.written()};
    // Once on disk, the lines stand: a close that fails now cannot take them back.
    if (Result<> closed = file_.close(); closed.failed()) return closed.error();
    return appended;
}

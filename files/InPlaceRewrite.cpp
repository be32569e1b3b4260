#include "files/InPlaceRewrite.h"

#include <sys/stat.h>

#include <utility>

#include "files/FileVersion.h"
#include "files/SystemCall.h"
#include "files/WriteProgress.h"

// The copy is of the version that the list was checked against, and the new content goes only over
// that version: an editor's change in between would be lost.
Result<> InPlaceRewrite::checkLockedVersion() const {
    struct stat now = {};
    if (fs_.fstat(locked_.fd(), &now) != 0) return lastError();
    if (!sameVersion(now, locked_.status())) return IoError::FileChanged;
    return {};
}

Result<> InPlaceRewrite::start() {
    if (Result<> unchanged = checkLockedVersion(); unchanged.failed()) return unchanged;
    if (Result<> made = copy_.make(locked_); made.failed()) return made;
    lines_.start(copy_.fd(), {.afterBlock = tellingProgress(progress_, locked_), .behind = true});
    return {};
}

Result<> InPlaceRewrite::finish() {
    if (Result<> flushed = lines_.flush(); flushed.failed()) return flushed;
    if (Result<> recorded = copy_.record(lines_.written()); recorded.failed()) return recorded;
    if (Result<> unchanged = checkLockedVersion(); unchanged.failed()) return unchanged;
    const Result<int> fd = locked_.openForWritingOver();
    if (fd.failed()) return fd.error();
    fd_ = *fd;
    overwriting_ = true;
    if (Result<> written = copy_.writeNewOver(fd_); written.failed()) return written;
    finished_ = true;
    // Any other length means that another program wrote to the file too; where only the content
    // tells versions apart, the file's looks say nothing of it.
    struct stat now = {};
    if (!contentIsTheProof(locked_.kind()) && fs_.fstat(fd_, &now) == 0 &&
        static_cast<std::uint64_t>(now.st_size) == lines_.written()) {
        written_ = identityOf(now, locked_.identity().throughLink);
    }
    // The new content is on disk; a close that fails now cannot take it back.
    fs_.close(std::exchange(fd_, -1));
    copy_.remove();
    return {};
}

void InPlaceRewrite::abandon() {
    lines_.abandon();
    // Through the descriptor that wrote the new content: the name may lead elsewhere by now, and the
    // file written is the one that must get its words back, under every name it has.
    bool restored = true;
    if (overwriting_ && !finished_) restored = !copy_.writeOldOver(fd_).failed();
    if (fd_ >= 0) fs_.close(std::exchange(fd_, -1));
    overwriting_ = false;
    // A copy that is all that holds the old words stays for the next command to give them back.
    if (restored) copy_.remove();
}

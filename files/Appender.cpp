#include "files/Appender.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "files/FileVersion.h"
#include "files/SystemCall.h"

Result<> Appender::start() {
    lines_.start(file_.fd(), {});
    lineEndFirst_ = {};
    const off_t length = file_.status().st_size;
    if (length == 0) return {};
    char last = '\n';
    const ssize_t got = retry([&] { return fs_.pread(file_.fd(), &last, 1, length - 1); });
    // Nothing read means the file was cut since it was locked; errno says nothing then.
    if (got != 1) return got < 0 ? lastError() : IoError::ReadBeyondEnd;
    if (last == '\r') {
        lineEndFirst_ = "\n";
    } else if (last != '\n') {
        lineEndFirst_ = "\r\n";
    }
    return {};
}

Result<> Appender::writeWord(std::string_view word) {
    if (!lineEndFirst_.empty()) {
        if (Result<> result = lines_.put(std::exchange(lineEndFirst_, {})); result.failed()) return result;
    }
    return lines_.writeWord(word);
}

Result<> Appender::finish() {
    written_.reset();
    if (Result<> result = lines_.flush(); result.failed()) return result;
    if (!lines_.wroteAny()) return {};
    if (retry([&] { return fs_.fsync(file_.fd()); }) != 0) return lastError();
    struct stat written = {};
    // A look that fails tells nothing, and the lines, on disk by now, stand.
    if (fs_.fstat(file_.fd(), &written) != 0) return {};
    if (lostTheName(written)) return IoError::FileChanged;
    // Where only the content tells versions apart, the file's looks say nothing of what it holds.
    if (contentIsTheProof(file_.kind())) return {};
    // Any other length means that another program wrote to the file too.
    if (static_cast<std::uint64_t>(written.st_size) == file_.identity().size + lines_.written()) {
        written_ = identityOf(written, file_.identity().throughLink);
    }
    return {};
}

// Only a name known to lead elsewhere counts: a look that fails tells nothing.
bool Appender::lostTheName(const struct stat& written) const {
    if (written.st_nlink == 0) return true;
    if (!file_.namesAreCurrent()) return false;
    const Result<OpenedFile::Named> named = file_.lookUp();
    if (named.failed()) return named.error() == IoError::FileNotFound;
    return !sameFile(named->status, written);
}

void Appender::undo() {
    // Still under the lock that the descriptor holds, so only these lines' bytes go.
    if (lines_.wroteAny()) (void)fs_.ftruncate(file_.fd(), file_.status().st_size);
}

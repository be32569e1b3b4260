#include "DictionaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace {

// Large blocks: a million-word file is read in a few dozen calls.
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;

// The library's own codes for a step that the record's mode does not allow.
constexpr IoResult kNotOpenForInput{104};
constexpr IoResult kNotOpenForOutput{105};

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto retry(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

IoResult lastError() { return ioResultFromErrno(errno); }

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// open() says ENOENT both for a missing file and for a missing folder on its path; only the first
// is "File not found".
IoResult openFailure(FileSystem& fs, const std::string& path) {
    const int error = errno;
    if (error == ENOENT) {
        struct stat folder {};
        if (fs.stat(folderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            return kInvalidFilename;
        }
    }
    return ioResultFromErrno(error);
}

// The file that a write through `path` must replace: the target of a symbolic link, not the link.
// Empty, with errno set, when lstat cannot tell whether it is a link: guessing would replace the link.
std::string replacementTarget(FileSystem& fs, const std::string& path) {
    struct stat status {};
    if (fs.lstat(path.c_str(), &status) != 0) return errno == ENOENT ? path : std::string();
    if (!S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string temporaryNameFor(const std::string& target) {
    static std::minstd_rand random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folderOf(target) + "/." + baseOf(target) + ".";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

}  // namespace

DictionaryFile::DictionaryFile(std::string path, FileSystem& fileSystem)
    : fs_(fileSystem), path_(std::move(path)) {}

DictionaryFile::~DictionaryFile() { release(); }

IoResult DictionaryFile::openRegular(int flags) {
    release();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; a regular file ignores it.
    fd_ = retry([&] { return fs_.open(path_.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0); });
    if (fd_ < 0) return openFailure(fs_, path_);
    struct stat status {};
    IoResult result;
    if (fs_.fstat(fd_, &status) != 0) {
        result = lastError();
    } else if (!S_ISREG(status.st_mode)) {
        result = kAccessDenied;
    }
    if (result.failed()) {
        release();
        return result;
    }
    openedSize_ = static_cast<std::uint64_t>(status.st_size);
    allocateBuffer();
    return {};
}

// One buffer serves every step of the record's life; release() has emptied it before each open.
void DictionaryFile::allocateBuffer() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

IoResult DictionaryFile::openForReading() {
    IoResult result = openRegular(O_RDONLY);
    if (!result.failed()) mode_ = Mode::Reading;
    return result;
}

IoResult DictionaryFile::openForAppending() {
    IoResult result = openRegular(O_RDWR | O_APPEND);
    if (result.failed()) return result;
    mode_ = Mode::Appending;
    grewFile_ = false;
    lineEndFirst_ = {};
    if (openedSize_ > 0) {
        char last = '\n';
        const ssize_t got = retry([&] { return fs_.pread(fd_, &last, 1, lengthWhenOpened() - 1); });
        if (got != 1) {
            // Nothing read means the file was cut since it was opened; errno says nothing then.
            result = got < 0 ? lastError() : kReadBeyondEnd;
            release();
            return result;
        }
        if (last == '\r') {
            lineEndFirst_ = "\n";
        } else if (last != '\n') {
            lineEndFirst_ = "\r\n";
        }
    }
    return {};
}

IoResult DictionaryFile::create() {
    release();
    target_ = replacementTarget(fs_, path_);
    if (target_.empty()) return lastError();
    struct stat status {};
    if (fs_.stat(target_.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return kAccessDenied;
        replacedStatus_ = status;
    } else if (errno == ENOENT) {
        replacedStatus_.reset();
    } else {
        return lastError();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = temporaryNameFor(target_);
        // Mode 0666 lets the umask decide a new file's permissions, as for any file a user creates.
        fd_ = retry(
            [&] { return fs_.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // Creating in a folder that does not exist says ENOENT.
        return errno == ENOENT ? kInvalidFilename : lastError();
    }
    allocateBuffer();
    mode_ = Mode::Replacing;
    return {};
}

IoResult DictionaryFile::fill() {
    const ssize_t got = retry([&] { return fs_.read(fd_, buffer_.get(), kBufferSize); });
    if (got < 0) return lastError();
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return {};
}

IoResult DictionaryFile::atEnd(bool& end) {
    if (mode_ != Mode::Reading) return mode_ == Mode::Closed ? kFileNotOpen : kNotOpenForInput;
    if (begin_ == end_) {
        if (IoResult result = fill(); result.failed()) return result;
    }
    end = begin_ == end_;
    return {};
}

IoResult DictionaryFile::readWord(std::string_view& word) {
    bool end = false;
    if (IoResult result = atEnd(end); result.failed()) return result;
    if (end) return kReadBeyondEnd;
    // Nearly every line lies whole in the buffer with no CR but the one before its LF: its word is
    // then the buffer's own bytes, with nothing copied.
    const char* line = buffer_.get() + begin_;
    if (const auto* lineEnd = static_cast<const char*>(std::memchr(line, '\n', end_ - begin_))) {
        std::size_t whole = static_cast<std::size_t>(lineEnd - line);
        if (whole > 0 && lineEnd[-1] == '\r') --whole;
        const std::size_t kept = std::min(whole, kWordLimit);
        if (!std::memchr(line, '\r', kept)) {
            begin_ = static_cast<std::size_t>(lineEnd - buffer_.get()) + 1;
            word = {line, kept};
            return {};
        }
    }
    std::size_t length = 0;
    for (;;) {
        const char* from = buffer_.get() + begin_;
        const char* to = buffer_.get() + end_;
        const auto* lineEnd =
            static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
        const char* stop = lineEnd ? lineEnd : to;
        for (const char* p = from; p < stop && length < kWordLimit; ++p) {
            if (*p != '\r') word_[length++] = *p;
        }
        if (lineEnd) {
            begin_ = static_cast<std::size_t>(lineEnd - buffer_.get()) + 1;
            break;
        }
        if (IoResult result = fill(); result.failed()) return result;
        if (begin_ == end_) break;  // the last line has no line end
    }
    word = {word_, length};
    return {};
}

IoResult DictionaryFile::writeWord(std::string_view word) {
    if (mode_ != Mode::Appending && mode_ != Mode::Replacing) {
        return mode_ == Mode::Closed ? kFileNotOpen : kNotOpenForOutput;
    }
    if (!lineEndFirst_.empty()) {
        const std::string_view lineEnd = std::exchange(lineEndFirst_, {});
        if (IoResult result = put(lineEnd); result.failed()) return result;
    }
    if (IoResult result = put(word); result.failed()) return result;
    return put("\r\n");
}

IoResult DictionaryFile::put(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t room = std::min(bytes.size(), kBufferSize - end_);
        std::memcpy(buffer_.get() + end_, bytes.data(), room);
        end_ += room;
        bytes.remove_prefix(room);
        if (end_ == kBufferSize) {
            if (IoResult result = flush(); result.failed()) return result;
        }
    }
    return {};
}

IoResult DictionaryFile::flush() {
    const char* data = buffer_.get();
    std::size_t left = end_;
    end_ = 0;
    if (left > 0) grewFile_ = true;
    while (left > 0) {
        const ssize_t wrote = retry([&] { return fs_.write(fd_, data, left); });
        if (wrote < 0) return lastError();
        // A write that takes nothing at all will not take more on a retry.
        if (wrote == 0) return kDiskFull;
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return {};
}

IoResult DictionaryFile::close() {
    IoResult result;
    switch (mode_) {
        case Mode::Closed:
            return kFileNotOpen;
        case Mode::Reading:
            result = closeDescriptor();
            break;
        case Mode::Appending:
            result = closeAppending();
            break;
        case Mode::Replacing:
            result = closeReplacing();
            break;
    }
    mode_ = Mode::Closed;
    return result;
}

IoResult DictionaryFile::closeDescriptor() {
    // A close that fails has still released the descriptor; retrying could close another file's.
    const int closed = fs_.close(fd_);
    fd_ = -1;
    return closed == 0 ? IoResult{} : lastError();
}

IoResult DictionaryFile::closeAppending() {
    IoResult result = flush();
    if (!result.failed() && grewFile_ && retry([&] { return fs_.fsync(fd_); }) != 0) result = lastError();
    if (result.failed()) {
        release();
        return result;
    }
    result = closeDescriptor();
    if (result.failed() && grewFile_) fs_.truncate(path_.c_str(), lengthWhenOpened());
    return result;
}

IoResult DictionaryFile::closeReplacing() {
    IoResult result = flush();
    if (!result.failed() && retry([&] { return fs_.fsync(fd_); }) != 0) result = lastError();
    if (!result.failed() && replacedStatus_) {
        // Only root may give a file away; anyone else keeps the new file as their own.
        const bool kept =
            fs_.fchmod(fd_, replacedStatus_->st_mode & 07777) == 0 &&
            (fs_.fchown(fd_, replacedStatus_->st_uid, replacedStatus_->st_gid) == 0 || errno == EPERM);
        if (!kept) result = lastError();
    }
    if (result.failed()) {
        release();
        return result;
    }
    result = closeDescriptor();
    if (!result.failed() && fs_.rename(temporary_.c_str(), target_.c_str()) != 0) result = lastError();
    if (result.failed()) {
        fs_.unlink(temporary_.c_str());
        return result;
    }
    // The rename is durable only once the folder is on disk. The new content is in place either way,
    // but the user is told when that could not be made sure.
    const std::string folder = folderOf(target_);
    const int folderFd =
        retry([&] { return fs_.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (folderFd < 0) return lastError();
    if (retry([&] { return fs_.fsync(folderFd); }) != 0 && errno != EINVAL) result = lastError();
    fs_.close(folderFd);
    return result;
}

void DictionaryFile::release() {
    if (fd_ >= 0) {
        if (mode_ == Mode::Appending && grewFile_) fs_.ftruncate(fd_, lengthWhenOpened());
        fs_.close(fd_);
        fd_ = -1;
    }
    if (mode_ == Mode::Replacing) fs_.unlink(temporary_.c_str());
    mode_ = Mode::Closed;
    begin_ = end_ = 0;
    // The line end owed to an appended file's last line must not open a file that create() starts.
    lineEndFirst_ = {};
}

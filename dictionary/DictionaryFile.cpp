#include "DictionaryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Large blocks: a million-word file is read in a few dozen calls.
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;

// How much of a replacement is written before the disk is asked to start on it (see flush()).
constexpr std::uint64_t kWritebackStretch = std::uint64_t{2} * 1024 * 1024;

// How far a read may pass the file's size at open before the file counts as endless: room for
// another process to write as much again as the file held, and for a small file to grow a lot.
constexpr std::uint64_t kGrowthAllowance = std::uint64_t{64} * 1024 * 1024;

// The program's own commands hold a lock for milliseconds; one held for longer belongs to a process
// that is stuck, and the user is better told than kept waiting.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockPoll = std::chrono::milliseconds(5);

// How often a name is opened again when the file it names is replaced each time the lock is taken.
constexpr int kOpenAttempts = 100;

// Temporary files are named "." + the replaced file's name + this mark + random letters, a shape
// that no user's file is likely to have, so that those a crash left can be recognised and removed.
constexpr std::string_view kTemporaryMark = ".new-";
constexpr std::size_t kRandomLetters = 16;
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz234567";
constexpr int kNameAttempts = 100;

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto retry(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

IoResult lastError() { return ioResultFromErrno(errno); }

IoResult failWith(int error) {
    errno = error;
    return lastError();
}

constexpr std::size_t kShortWord = 32;

// Copies `size` bytes, at most kShortWord, with two moves of a fixed size that overlap as needed.
void copyShort(char* to, const char* from, std::size_t size) {
    const auto copyPair = [&](auto unit) {
        constexpr std::size_t kUnit = sizeof unit;
        std::memcpy(&unit, from, kUnit);
        std::memcpy(to, &unit, kUnit);
        std::memcpy(&unit, from + size - kUnit, kUnit);
        std::memcpy(to + size - kUnit, &unit, kUnit);
    };
    struct Sixteen {
        char bytes[16];
    };
    if (size >= 16) {
        copyPair(Sixteen{});
    } else if (size >= 8) {
        copyPair(std::uint64_t{});
    } else if (size >= 4) {
        copyPair(std::uint32_t{});
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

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

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The same file, and not written since: other programs take no lock, so only this tells that an
// editor wrote it in place.
bool sameVersion(const struct stat& one, const struct stat& other) {
    return sameFile(one, other) && one.st_size == other.st_size &&
           one.st_mtim.tv_sec == other.st_mtim.tv_sec && one.st_mtim.tv_nsec == other.st_mtim.tv_nsec;
}

IoResult openFailure(FileSystem& fs, const std::string& path) {
    int error = errno;
    if (error == ENOENT) {
        // open() says ENOENT for a missing folder on the path too: then the name is at fault, as for
        // ENOTDIR, and only a missing file itself is "File not found".
        struct stat folder {};
        if (fs.stat(folderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) error = ENOTDIR;
    }
    return ioResultFromErrno(error);
}

IoResult lockWithin(FileSystem& fs, int fd, int lock) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (retry([&] { return fs.flock(fd, lock | LOCK_NB); }) == 0) return {};
        const int error = errno;
        // ENOLCK: a file system that keeps no locks (a network share without its lock service). The
        // file is used unlocked there, as before locks were taken at all.
        if (error == ENOLCK) return {};
        if (error != EWOULDBLOCK) return failWith(error);
        if (std::chrono::steady_clock::now() >= deadline) return kFileInUse;
        std::this_thread::sleep_for(kLockPoll);
    }
}

std::string temporaryPrefixFor(const std::string& base) { return "." + base + std::string(kTemporaryMark); }

// None, with errno set, when the system has no random source to give.
std::optional<std::string> temporaryNameFor(const std::string& base) {
    unsigned char random[kRandomLetters];
    for (std::size_t got = 0; got < sizeof random;) {
        const ssize_t more = retry([&] { return ::getrandom(random + got, sizeof random - got, 0); });
        if (more < 0) return std::nullopt;
        got += static_cast<std::size_t>(more);
    }
    std::string name = temporaryPrefixFor(base);
    for (const unsigned char byte : random) name += kLetters[byte % kLetters.size()];
    return name;
}

// Whether `name` is a temporary name that starts with `prefix`, one of temporaryPrefixFor().
bool isTemporaryName(std::string_view prefix, std::string_view name) {
    return name.size() == prefix.size() + kRandomLetters && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

// Extended attributes, and with them POSIX ACLs, go to the new file where the file system keeps
// them. One that cannot be read or set (unsupported there, or a label that only the system may set)
// is left behind: the content matters more than the attribute.
void copyExtendedAttributes(FileSystem& fs, int from, int to) {
    const ssize_t listed = fs.flistxattr(from, nullptr, 0);
    if (listed <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t got = fs.flistxattr(from, names.data(), names.size());
    if (got <= 0) return;
    const char* const end = names.data() + got;
    for (const char* name = names.data(); name < end; name += std::strlen(name) + 1) {
        const ssize_t length = fs.fgetxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t read = fs.fgetxattr(from, name, value.data(), value.size());
        if (read >= 0) fs.fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
    }
}

}  // namespace

DictionaryFile::DictionaryFile(std::string path, FileSystem& fileSystem)
    : fs_(fileSystem), path_(std::move(path)) {}

DictionaryFile::~DictionaryFile() { release(); }

IoResult DictionaryFile::openLocked(int flags, int lock) {
    release();
    writeRefusal_ = {};
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; a regular file ignores it.
        fd_ = retry([&] { return fs_.open(path_.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0); });
        if (fd_ < 0) return openFailure(fs_, path_);
        bool current = false;
        IoResult result = lockWithin(fs_, fd_, lock);
        if (!result.failed()) result = identify(current);
        if (!result.failed() && current) {
            allocateBuffer();
            transferred_ = 0;
            return {};
        }
        release();
        if (result.failed()) return result;
    }
    return kFileChanged;
}

IoResult DictionaryFile::identify(bool& current) {
    if (fs_.fstat(fd_, &lockedStatus_) != 0) return lastError();
    if (!S_ISREG(lockedStatus_.st_mode)) return kAccessDenied;
    struct stat named {};
    bool throughLink = false;
    int looked = fs_.lstat(path_.c_str(), &named);
    if (looked == 0 && S_ISLNK(named.st_mode)) {
        throughLink = true;
        looked = fs_.stat(path_.c_str(), &named);
    }
    if (looked != 0) {
        // The name went while the lock was awaited; opening it again tells what it names now.
        if (errno == ENOENT) return {};
        return lastError();
    }
    current = sameFile(named, lockedStatus_);
    identity_ = {
        .device = static_cast<std::uint64_t>(lockedStatus_.st_dev),
        .inode = static_cast<std::uint64_t>(lockedStatus_.st_ino),
        .size = static_cast<std::uint64_t>(lockedStatus_.st_size),
        .modifiedNanoseconds =
            std::int64_t{lockedStatus_.st_mtim.tv_sec} * 1'000'000'000 + lockedStatus_.st_mtim.tv_nsec,
        .throughLink = throughLink,
    };
    return {};
}

// One buffer serves every step of the record's life; release() has emptied it before each open.
void DictionaryFile::allocateBuffer() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

IoResult DictionaryFile::openForReading() {
    IoResult result = openLocked(O_RDONLY, LOCK_SH);
    if (!result.failed()) mode_ = Mode::Reading;
    return result;
}

IoResult DictionaryFile::openForUpdate() {
    IoResult result = openLocked(O_RDWR | O_APPEND, LOCK_EX);
    IoResult refusal;
    if (result == kAccessDenied) {
        refusal = result;
        result = openLocked(O_RDONLY, LOCK_EX);
    }
    if (result.failed()) return result;
    writeRefusal_ = refusal;
    mode_ = Mode::Reading;
    return {};
}

IoResult DictionaryFile::openForAppending() {
    IoResult result = openLocked(O_RDWR | O_APPEND, LOCK_EX);
    if (result.failed()) return result;
    mode_ = Mode::Reading;
    return startAppending();
}

IoResult DictionaryFile::startAppending() {
    if (mode_ != Mode::Reading) return kFileNotOpen;
    if (writeRefusal_.failed()) {
        const IoResult refusal = writeRefusal_;
        release();
        return refusal;
    }
    // The lock binds only this program: since the file was opened, an editor may have written it or
    // saved another in its place. Appending then would join the word to a line without its end, or
    // add it to a file that has lost its name.
    const struct stat opened = lockedStatus_;
    bool current = false;
    IoResult checked = identify(current);
    if (!checked.failed() && (!current || !sameVersion(lockedStatus_, opened))) checked = kFileChanged;
    if (checked.failed()) {
        release();
        return checked;
    }
    mode_ = Mode::Appending;
    end_ = 0;
    lines_.reset();
    grewFile_ = false;
    lineEndFirst_ = {};
    if (identity_.size > 0) {
        char last = '\n';
        const ssize_t got = retry([&] { return fs_.pread(fd_, &last, 1, lengthWhenOpened() - 1); });
        if (got != 1) {
            // Nothing read means the file was cut since it was opened; errno says nothing then.
            const IoResult result = got < 0 ? lastError() : kReadBeyondEnd;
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
    if (mode_ != Mode::Appending) return kFileNotOpen;
    lockedFd_ = std::exchange(fd_, -1);
    mode_ = Mode::Replacing;
    end_ = 0;
    lines_.reset();
    lineEndFirst_ = {};
    replaced_ = false;
    transferred_ = 0;
    const IoResult result = startTemporary();
    if (result.failed()) release();
    return result;
}

IoResult DictionaryFile::startTemporary() {
    std::string target = path_;
    if (identity_.throughLink) {
        char resolved[PATH_MAX];
        if (!::realpath(path_.c_str(), resolved)) return lastError();
        target = resolved;
    }
    target_ = baseOf(target);
    const std::string folder = folderOf(target);
    folderFd_ = retry([&] { return fs_.open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0); });
    if (folderFd_ < 0) return lastError();
    removeLeftovers();
    // A file without a name leaves nothing behind when the program dies before it is put in place.
    fd_ = retry([&] { return fs_.openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: the name is there from the start, and the next
        // replacement removes it if a crash left it.
        for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
            const std::optional<std::string> name = temporaryNameFor(target_);
            if (!name) return lastError();
            fd_ = retry([&] {
                return fs_.openat(folderFd_, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            });
            if (fd_ >= 0) temporary_ = *name;
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    if (fd_ < 0) return lastError();
    allocateBuffer();
    return giveReplacedAttributes();
}

// Under the exclusive lock no other process of the program is writing a new file for this one, so a
// file with a temporary name is one that a crash left. A folder that may be written but not listed
// keeps them: they hold no more than an earlier version held, under its permission bits.
void DictionaryFile::removeLeftovers() {
    std::vector<std::string> names;
    if (fs_.listFolder(folderFd_, names) != 0) return;
    const std::string prefix = temporaryPrefixFor(target_);
    for (const std::string& name : names) {
        if (isTemporaryName(prefix, name)) fs_.unlinkat(folderFd_, name.c_str(), 0);
    }
}

// Done before the first byte is written, while the new file is still private to its writer.
IoResult DictionaryFile::giveReplacedAttributes() {
    mode_t mode = lockedStatus_.st_mode & 07777;
    if (fs_.fchown(fd_, lockedStatus_.st_uid, lockedStatus_.st_gid) != 0) {
        // EPERM: only root may give a file away. Anyone else keeps the new file as their own, and
        // gives it the replaced file's group when they belong to that group.
        if (errno != EPERM) return lastError();
        if (fs_.fchown(fd_, static_cast<uid_t>(-1), lockedStatus_.st_gid) != 0) {
            if (errno != EPERM) return lastError();
            // The group bits would share the words with a group that never had them.
            mode &= ~mode_t{070};
        }
    }
    // The attributes first: an access list among them sets the group bits, which the mode then
    // settles.
    copyExtendedAttributes(fs_, lockedFd_, fd_);
    if (fs_.fchmod(fd_, mode) != 0) return lastError();
    return {};
}

IoResult DictionaryFile::checkReading() const {
    if (mode_ != Mode::Reading) return mode_ == Mode::Closed ? kFileNotOpen : kNotOpenForInput;
    return {};
}

// Reads the next block after the line still being read, which moves to the buffer's start first.
IoResult DictionaryFile::fill() {
    char* const buffer = buffer_.get();
    const std::size_t held = lines_.shortenUnfinishedLine(buffer);
    const std::size_t unfinished = held - lines_.next();
    std::memmove(buffer, buffer + lines_.next(), unfinished);
    lines_.movedTo(0);
    std::size_t got = 0;
    if (IoResult result = readBlock(buffer + unfinished, kBufferSize - unfinished, got); result.failed()) {
        return result;
    }
    lines_.arrived(buffer, unfinished + got, got == 0);
    return {};
}

IoResult DictionaryFile::readBlock(char* into, std::size_t size, std::size_t& got) {
    const ssize_t read = retry([&] { return fs_.read(fd_, into, size); });
    if (read < 0) return lastError();
    got = static_cast<std::size_t>(read);
    transferred_ += got;
    const std::uint64_t opened = openedSize();
    if (transferred_ > opened && transferred_ - opened > opened + kGrowthAllowance) return kEndlessFile;
    if (progress_ && got > 0) progress_->advance(path_, transferred_, opened);
    return {};
}

IoResult DictionaryFile::atEnd(bool& end) {
    if (IoResult result = checkReading(); result.failed()) return result;
    while (!lines_.hasWord(buffer_.get()) && !lines_.atFileEnd()) {
        if (IoResult result = fill(); result.failed()) return result;
    }
    end = lines_.atFileEnd();
    return {};
}

IoResult DictionaryFile::readWord(std::string_view& word) {
    bool end = false;
    if (IoResult result = atEnd(end); result.failed()) return result;
    if (end) return kReadBeyondEnd;
    std::size_t offset = 0;
    std::size_t length = 0;
    (void)lines_.nextWord(buffer_.get(), offset, length);
    word = {buffer_.get() + offset, length};
    return {};
}

IoResult DictionaryFile::readBytes(char* into, std::size_t size, std::size_t& got) {
    if (IoResult result = checkReading(); result.failed()) return result;
    const std::size_t ahead = std::min(size, lines_.size() - lines_.next());
    if (ahead > 0) {
        std::memcpy(into, buffer_.get() + lines_.next(), ahead);
        lines_.skip(ahead);
        got = ahead;
        return {};
    }
    return readBlock(into, size, got);
}

IoResult DictionaryFile::writeWord(std::string_view word) {
    if (mode_ != Mode::Appending && mode_ != Mode::Replacing) {
        return mode_ == Mode::Closed ? kFileNotOpen : kNotOpenForOutput;
    }
    if (!lineEndFirst_.empty()) {
        const std::string_view lineEnd = std::exchange(lineEndFirst_, {});
        if (IoResult result = put(lineEnd); result.failed()) return result;
    }
    // Nearly every word is short and fits the buffer's room with its line end: it goes in with a
    // copy of a few moves, where a library call per word would cost more than the word.
    if (word.size() <= kShortWord && word.size() + 2 < kBufferSize - end_) {
        char* const at = buffer_.get() + end_;
        copyShort(at, word.data(), word.size());
        at[word.size()] = '\r';
        at[word.size() + 1] = '\n';
        end_ += word.size() + 2;
        return {};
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
    const std::size_t size = end_;
    std::size_t left = size;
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
    transferred_ += size;
    // A replacement ends in an fsync before its rename; starting the disk on each further stretch of
    // the file lets it work while the rest is written, rather than all of it while the user waits.
    // Stretches of a few blocks keep its writes large. Only a hint: a failure changes nothing, and the
    // fsync reports any real trouble.
    if (mode_ == Mode::Replacing) {
        if (transferred_ / kWritebackStretch != (transferred_ - size) / kWritebackStretch) {
            fs_.startWriteback(fd_);
        }
        if (progress_ && size > 0) progress_->advance(path_, transferred_, openedSize());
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
    release();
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
    if (result.failed()) return result;
    // Once on disk, the lines stand: a close that fails now cannot take them back.
    return closeDescriptor();
}

IoResult DictionaryFile::closeReplacing() {
    IoResult result = flush();
    if (!result.failed() && retry([&] { return fs_.fsync(fd_); }) != 0) result = lastError();
    if (!result.failed()) result = linkTemporary();
    if (!result.failed()) result = closeDescriptor();
    if (!result.failed()) result = renameOverLockedFile();
    if (result.failed()) return result;
    temporary_.clear();
    replaced_ = true;
    return flushFolder();
}

IoResult DictionaryFile::linkTemporary() {
    if (!temporary_.empty()) return {};
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::optional<std::string> name = temporaryNameFor(target_);
        if (!name) return lastError();
        if (retry([&] {
                return fs_.linkat(AT_FDCWD, unnamed.c_str(), folderFd_, name->c_str(), AT_SYMLINK_FOLLOW);
            }) == 0) {
            temporary_ = *name;
            return {};
        }
        if (errno != EEXIST) break;
    }
    return lastError();
}

// The rename goes ahead only while the name still names the file that was locked and checked, as it
// was then: one that was replaced, became a link or was written meanwhile is not written over.
IoResult DictionaryFile::renameOverLockedFile() {
    struct stat named {};
    if (fs_.fstatat(folderFd_, target_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (!sameVersion(named, lockedStatus_)) return kFileChanged;
    if (retry([&] { return fs_.renameat(folderFd_, temporary_.c_str(), folderFd_, target_.c_str()); }) != 0) {
        return lastError();
    }
    return {};
}

// The rename is durable only once the folder is on disk. The new content is in place either way,
// but the user is told when that could not be made sure.
IoResult DictionaryFile::flushFolder() {
    const int folder =
        retry([&] { return fs_.openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (folder < 0) {
        // EACCES, EPERM: a folder that may be written but not listed cannot be opened to be flushed.
        // Its file system writes the rename out in its own time, and the replacement stands.
        return errno == EACCES || errno == EPERM ? IoResult{} : lastError();
    }
    IoResult result;
    // EINVAL: a file system that has nothing to flush for a folder.
    if (retry([&] { return fs_.fsync(folder); }) != 0 && errno != EINVAL) result = lastError();
    fs_.close(folder);
    return result;
}

void DictionaryFile::release() {
    if (fd_ >= 0) {
        // Still under the lock that this descriptor holds, so only this record's own bytes go.
        if (mode_ == Mode::Appending && grewFile_) fs_.ftruncate(fd_, lengthWhenOpened());
        fs_.close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        fs_.unlinkat(folderFd_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    // The last descriptor of a replaced file: its close frees that file's blocks and drops its pages
    // from the cache, which for a large dictionary takes longer than reading the new one back, and
    // tells nobody anything.
    if (lockedFd_ >= 0 && replaced_) {
        fs_.closeInBackground(lockedFd_);
        lockedFd_ = -1;
    }
    for (int* held : {&lockedFd_, &folderFd_}) {
        if (*held >= 0) fs_.close(*held);
        *held = -1;
    }
    mode_ = Mode::Closed;
    end_ = 0;
    lines_.reset();
    grewFile_ = false;
    lineEndFirst_ = {};
}

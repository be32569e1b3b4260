#include "files/SafetyCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <memory>
#include <utility>

#include "files/BlockSize.h"
#include "files/ContentChecksum.h"
#include "files/FileRange.h"
#include "files/FileVersion.h"
#include "files/LineWriter.h"
#include "files/PrivateFolder.h"
#include "files/SystemCall.h"

namespace {

// More than a record takes, at the copy's end.
constexpr std::uint64_t kRecordSize = 512;
constexpr std::string_view kRecordTitle = "trovelin safety copy 1\n";

// Writes `size` bytes of the copy at `copy`, from `from` on, over the file at `fd` from its start, cuts
// the file to that length and puts it on disk.
Result<> writeRangeOver(FileSystem& fs, int copy, std::uint64_t from, std::uint64_t size, int fd) {
    std::uint64_t written = 0;
    const Result<> copied = readRange(fs, copy, from, size, [&](std::string_view bytes) -> Result<> {
        for (std::size_t put = 0; put < bytes.size();) {
            const ssize_t wrote = retry([&] {
                return fs.pwrite(fd, bytes.data() + put, bytes.size() - put,
                                 static_cast<off_t>(written + put));
            });
            if (wrote < 0) return lastError();
            // A write that takes nothing at all will not take more on a retry.
            if (wrote == 0) return IoError::DiskFull;
            put += static_cast<std::size_t>(wrote);
        }
        written += bytes.size();
        return {};
    });
    if (copied.failed()) return copied.error();
    if (retry([&] { return fs.ftruncate(fd, static_cast<off_t>(size)); }) != 0) return lastError();
    if (retry([&] { return fs.fsync(fd); }) != 0) return lastError();
    return {};
}

// A number in as many digits as any may take, so that every record has the same length.
std::string fixedWidth(std::uint64_t number) {
    std::string digits = std::to_string(number);
    return std::string(20 - digits.size(), '0') + digits;
}

std::string encodeRecord(const CopyRecord& record) {
    std::string text(kRecordTitle);
    text += "file " + fixedWidth(record.device) + " " + fixedWidth(record.inode) + "\n";
    text += "old " + fixedWidth(record.before.size) + " " + fixedWidth(record.before.checksum) + "\n";
    text += "new " + fixedWidth(record.after.size) + " " + fixedWidth(record.after.checksum) + "\n";
    // The record is whole only with its last line, which checks every byte before it.
    ContentChecksum checksum;
    checksum.add(text);
    text += "end " + fixedWidth(checksum.value()) + "\n";
    return text;
}

// Reads "<key> <numbers...>\n" at the front of `text`, moving past it.
template <std::size_t N>
bool takeLine(std::string_view& text, std::string_view key, std::uint64_t (&numbers)[N]) {
    if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ') return false;
    const char* at = text.data() + key.size() + 1;
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            if (at == end || *at != ' ') return false;
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc()) return false;
        at = next;
    }
    if (at == end || *at != '\n') return false;
    text.remove_prefix(static_cast<std::size_t>(at + 1 - text.data()));
    return true;
}

std::optional<CopyRecord> decodeRecord(const std::string_view whole) {
    std::string_view text = whole;
    if (!text.starts_with(kRecordTitle)) return std::nullopt;
    text.remove_prefix(kRecordTitle.size());
    std::uint64_t file[2] = {};
    std::uint64_t before[2] = {};
    std::uint64_t after[2] = {};
    if (!takeLine(text, "file", file) || !takeLine(text, "old", before) || !takeLine(text, "new", after)) {
        return std::nullopt;
    }
    ContentChecksum checksum;
    checksum.add(whole.substr(0, static_cast<std::size_t>(text.data() - whole.data())));
    std::uint64_t end[1] = {};
    if (!takeLine(text, "end", end) || end[0] != checksum.value()) return std::nullopt;
    return CopyRecord{file[0], file[1], {before[0], before[1]}, {after[0], after[1]}};
}

}  // namespace

std::string safetyCopyName(std::uint64_t device, std::uint64_t inode) {
    return std::to_string(device) + "-" + std::to_string(inode) + ".copy";
}

SafetyCopy::~SafetyCopy() {
    if (fd_ >= 0) fs_.close(fd_);
}

Result<> SafetyCopy::make(const OpenedFile& locked) {
    const std::vector<std::string> places = privateFolderPlaces();
    if (places.empty()) {
        return IoError{IoError::NoPlaceForSafetyCopy,
                       "neither XDG_CACHE_HOME, HOME nor XDG_RUNTIME_DIR names one"};
    }
    // The first place's failure is the one told: the others stand in for it.
    std::optional<IoError> firstFailure;
    for (const std::string& place : places) {
        Result<PrivateFolder> folder = openPrivateFolder(fs_, place, true);
        if (folder.failed()) {
            firstFailure = firstFailure.value_or(folder.error());
            continue;
        }
        folder_.emplace(std::move(*folder));
        const Result<> made = makeIn(locked);
        if (!made.failed()) return {};
        firstFailure = firstFailure.value_or(
            IoError{IoError::NoPlaceForSafetyCopy, place + " cannot take it (" + made.error().text() + ")"});
        remove();
        if (fd_ >= 0) fs_.close(std::exchange(fd_, -1));
        folder_.reset();
    }
    return *firstFailure;
}

Result<> SafetyCopy::makeIn(const OpenedFile& locked) {
    const FileIdentity& file = locked.identity();
    const std::string name = safetyCopyName(file.device, file.inode);
    // A copy already there is one that the last command on the file could not settle: it stays.
    fd_ = retry(
        [&] { return fs_.openat(folder_->fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (fd_ < 0) return lastError();
    name_ = name;
    record_ = {.device = file.device, .inode = file.inode, .before = {}, .after = {}};
    // Written in order, so that the descriptor ends where the new content goes.
    ContentChecksum checksum;
    const Result<> copied = readRange(fs_, locked.fd(), 0, std::nullopt, [&](std::string_view bytes) {
        checksum.add(bytes);
        return writeAll(fs_, fd_, bytes.data(), bytes.size());
    });
    if (copied.failed()) return copied.error();
    record_.before = checksum.mark();
    return {};
}

Result<> SafetyCopy::record(std::uint64_t newSize) {
    ContentChecksum checksum;
    const Result<> read = readRange(fs_, fd_, record_.before.size, newSize, [&](std::string_view bytes) {
        checksum.add(bytes);
        return Result<>{};
    });
    if (read.failed()) return read.error();
    record_.after = checksum.mark();
    // After the new content, where the descriptor stands now.
    const std::string text = encodeRecord(record_);
    if (Result<> written = writeAll(fs_, fd_, text.data(), text.size()); written.failed()) return written;
    if (retry([&] { return fs_.fsync(fd_); }) != 0) return lastError();
    return {};
}

Result<> SafetyCopy::writeNewOver(int fd) const {
    return writeRangeOver(fs_, fd_, record_.before.size, record_.after.size, fd);
}

Result<> SafetyCopy::writeOldOver(int fd) const { return writeOldContentOver(fs_, fd_, record_, fd); }

void SafetyCopy::remove() {
    if (name_.empty()) return;
    fs_.unlinkat(folder_->fd(), name_.c_str(), 0);
    name_.clear();
}

Result<std::optional<CopyRecord>> readCopyRecord(FileSystem& fs, int fd) {
    struct stat status = {};
    if (fs.fstat(fd, &status) != 0) return lastError();
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t tail = std::min(size, kRecordSize);
    std::string text(static_cast<std::size_t>(tail), '\0');
    const ssize_t got =
        retry([&] { return fs.pread(fd, text.data(), text.size(), static_cast<off_t>(size - tail)); });
    if (got < 0) return lastError();
    text.resize(static_cast<std::size_t>(got));
    // The record goes on disk whole before the file is first written over: one that is not whole, or
    // not there at all, was being written when the rewrite ended. A whole one starts just where the
    // two contents that it tells of end.
    const std::size_t title = text.rfind(kRecordTitle);
    if (title == std::string::npos) return std::optional<CopyRecord>();
    std::optional<CopyRecord> record = decodeRecord(std::string_view(text).substr(title));
    if (record && record->before.size + record->after.size != size - tail + title) record.reset();
    return record;
}

Result<bool> isCutShortBy(FileSystem& fs, int copy, const CopyRecord& record, int fd) {
    struct stat status = {};
    if (fs.fstat(fd, &status) != 0) return lastError();
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const auto [shorter, longer] = std::minmax(record.before.size, record.after.size);
    if (size < shorter || size > longer) return false;
    // The file a block at a time, each beside the same stretch of both contents of the copy.
    std::string old(kBlockSize, '\0');
    std::string fresh(kBlockSize, '\0');
    bool fits = true;
    std::uint64_t at = 0;
    const Result<> read = readRange(fs, fd, 0, size, [&](std::string_view bytes) -> Result<> {
        const auto stretch = [&](std::string& into, std::uint64_t from,
                                 std::uint64_t contentSize) -> Result<std::size_t> {
            if (at >= contentSize) return std::size_t{0};
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), contentSize - at));
            std::size_t got = 0;
            const Result<> taken = readRange(fs, copy, from + at, want, [&](std::string_view part) {
                part.copy(into.data() + got, part.size());
                got += part.size();
                return Result<>{};
            });
            if (taken.failed()) return taken.error();
            return want;
        };
        const Result<std::size_t> inOld = stretch(old, 0, record.before.size);
        if (inOld.failed()) return inOld.error();
        const Result<std::size_t> inNew = stretch(fresh, record.before.size, record.after.size);
        if (inNew.failed()) return inNew.error();
        for (std::size_t i = 0; fits && i < bytes.size(); ++i) {
            fits = (i < *inOld && bytes[i] == old[i]) || (i < *inNew && bytes[i] == fresh[i]);
        }
        at += bytes.size();
        return Result<>{};
    });
    if (read.failed()) return read.error();
    return fits;
}

Result<> writeOldContentOver(FileSystem& fs, int copy, const CopyRecord& record, int fd) {
    return writeRangeOver(fs, copy, 0, record.before.size, fd);
}

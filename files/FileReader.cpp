#include "files/FileReader.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "files/BlockSize.h"
#include "files/SystemCall.h"

namespace {

// How far a read may pass the file's size at open before the file counts as endless: room for
// another process to write as much again as the file held, and for a small file to grow a lot.
constexpr std::uint64_t kGrowthAllowance = std::uint64_t{64} * 1024 * 1024;

}  // namespace

void FileReader::start(int fd, std::uint64_t openedSize, FileProgress* progress, ContentChecksum* checksum) {
    fd_ = fd;
    openedSize_ = openedSize;
    progress_ = progress;
    checksum_ = checksum;
    transferred_ = 0;
    buffer_.reset();
}

Result<std::size_t> FileReader::count(std::size_t got) {
    const std::uint64_t transferred = transferred_.fetch_add(got, std::memory_order_relaxed) + got;
    if (transferred > openedSize_ && transferred - openedSize_ > openedSize_ + kGrowthAllowance) {
        return IoError::EndlessFile;
    }
    return got;
}

Result<std::size_t> FileReader::readBlock(char* into, std::size_t size) {
    const ssize_t read = retry([&] { return fs_.read(fd_, into, size); });
    if (read < 0) return lastError();
    const auto got = static_cast<std::size_t>(read);
    if (checksum_) checksum_->add({into, got});
    Result<std::size_t> counted = count(got);
    if (!counted.failed() && got > 0) tellProgress();
    return counted;
}

Result<std::size_t> FileReader::readAt(char* into, std::size_t size, std::uint64_t offset) {
    const ssize_t read = retry([&] { return fs_.pread(fd_, into, size, static_cast<off_t>(offset)); });
    if (read < 0) return lastError();
    return count(static_cast<std::size_t>(read));
}

Result<bool> FileReader::findWordIn(std::string_view word, std::uint64_t from, std::uint64_t to,
                                    ReadBuffer& buffer) {
    buffer.reset();
    LineCursor& lines = buffer.lines();
    char* const bytes = buffer.bytes();
    // The part's first line starts after the first LF from the byte before `from` on: at `from` when
    // that byte is one. Lines are mostly short, so a few bytes are looked at first, and moved from
    // there once it is found.
    constexpr std::size_t kFirstLook = 4096;
    std::uint64_t at = from == 0 ? 0 : from - 1;
    bool found = false;
    for (std::size_t look = kFirstLook; from > 0; look = kBlockSize) {
        if (at >= to) return false;
        const Result<std::size_t> got =
            readAt(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(look, to - at)), at);
        if (got.failed()) return got.error();
        if (*got == 0) return false;
        at += *got;
        if (const void* lf = std::memchr(bytes, '\n', *got)) {
            const auto start = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
            std::memmove(bytes, bytes + start, *got - start);
            lines.arrived(bytes, *got - start, false);
            found = lines.findWord(bytes, word);
            break;
        }
    }
    // Every line whose LF lies before `to`.
    while (at < to) {
        if (lines.atFileEnd()) return found;
        lines.shortenUnfinishedLine(bytes);
        const std::span<char> room = buffer.roomForBlock();
        const Result<std::size_t> got =
            readAt(room.data(), static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), to - at)), at);
        if (got.failed()) return got.error();
        at += *got;
        lines.arrived(bytes, lines.size() + *got, *got == 0);
        found = lines.findWord(bytes, word) || found;
        if (*got == 0) return found;
    }
    // The line that runs from before `to` past it, to its LF or the file's end; none when the part
    // ends with an LF. Its end is mostly a few bytes away, so a few are read first.
    for (std::size_t look = kFirstLook;; look = kBlockSize) {
        if (lines.next() == lines.size()) return found;
        lines.shortenUnfinishedLine(bytes);
        const std::size_t before = lines.size() - lines.next();
        const std::span<char> room = buffer.roomForBlock();
        const Result<std::size_t> got = readAt(room.data(), std::min(room.size(), look), at);
        if (got.failed()) return got.error();
        at += *got;
        const void* lf = std::memchr(room.data(), '\n', *got);
        const std::size_t held =
            lf ? before + static_cast<std::size_t>(static_cast<const char*>(lf) - room.data()) + 1
               : before + *got;
        LineCursor line;
        line.arrived(bytes, held, lf == nullptr && *got == 0);
        if (lf || *got == 0) return line.findWord(bytes, word) || found;
        lines.arrived(bytes, held, false);
    }
}

void FileReader::tellProgress() {
    if (progress_) progress_->advance(path_, transferred_.load(std::memory_order_relaxed), openedSize_);
}

Result<bool> FileReader::findWord(std::string_view word) {
    bool found = false;
    const Result<> read =
        readToTheEnd([&](LineCursor& lines, char* bytes) { found = lines.findWord(bytes, word) || found; });
    if (read.failed()) return read.error();
    return found;
}

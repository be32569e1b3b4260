#include "files/FileReader.h"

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

#include "FileReader.h"

#include <algorithm>
#include <cstring>

#include "BlockSize.h"
#include "SystemCall.h"

namespace {

// How far a read may pass the file's size at open before the file counts as endless: room for
// another process to write as much again as the file held, and for a small file to grow a lot.
constexpr std::uint64_t kGrowthAllowance = std::uint64_t{64} * 1024 * 1024;

}  // namespace

void FileReader::start(int fd, std::uint64_t openedSize, CommandProgress* progress) {
    fd_ = fd;
    openedSize_ = openedSize;
    progress_ = progress;
    transferred_ = 0;
    lines_.reset();
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
}

// Reads the next block after the line still being read, which moves to the buffer's start first.
IoResult FileReader::fill() {
    char* const buffer = buffer_.get();
    const std::size_t held = lines_.shortenUnfinishedLine(buffer);
    const std::size_t unfinished = held - lines_.next();
    std::memmove(buffer, buffer + lines_.next(), unfinished);
    lines_.movedTo(0);
    std::size_t got = 0;
    if (IoResult result = readBlock(buffer + unfinished, kBlockSize - unfinished, got); result.failed()) {
        return result;
    }
    lines_.arrived(buffer, unfinished + got, got == 0);
    return {};
}

IoResult FileReader::readBlock(char* into, std::size_t size, std::size_t& got) {
    const ssize_t read = retry([&] { return fs_.read(fd_, into, size); });
    if (read < 0) return lastError();
    got = static_cast<std::size_t>(read);
    transferred_ += got;
    if (transferred_ > openedSize_ && transferred_ - openedSize_ > openedSize_ + kGrowthAllowance) {
        return kEndlessFile;
    }
    if (progress_ && got > 0) progress_->advance(path_, transferred_, openedSize_);
    return {};
}

IoResult FileReader::atEnd(bool& end) {
    while (!lines_.hasWord(buffer_.get()) && !lines_.atFileEnd()) {
        if (IoResult result = fill(); result.failed()) return result;
    }
    end = lines_.atFileEnd();
    return {};
}

IoResult FileReader::readWord(std::string_view& word) {
    bool end = false;
    if (IoResult result = atEnd(end); result.failed()) return result;
    if (end) return kReadBeyondEnd;
    std::size_t offset = 0;
    std::size_t length = 0;
    (void)lines_.nextWord(buffer_.get(), offset, length);
    word = {buffer_.get() + offset, length};
    return {};
}

IoResult FileReader::readBytes(char* into, std::size_t size, std::size_t& got) {
    const std::size_t ahead = std::min(size, lines_.size() - lines_.next());
    if (ahead > 0) {
        std::memcpy(into, buffer_.get() + lines_.next(), ahead);
        lines_.skip(ahead);
        got = ahead;
        return {};
    }
    return readBlock(into, size, got);
}

#include "files/LineWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "files/BlockSize.h"
#include "files/LineFormat.h"
#include "files/SystemCall.h"

namespace {

// How much of a file is written before the disk is asked to start on it.
constexpr std::uint64_t kWritebackStretch = std::uint64_t{2} * 1024 * 1024;

}  // namespace

void LineWriter::start(int fd, Writing writing) {
    abandon();
    fd_ = fd;
    writing_ = std::move(writing);
    end_ = 0;
    written_ = 0;
    wroteAny_ = false;
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    if (writing_.behind && !sending_) sending_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
}

Result<> LineWriter::writeWord(std::string_view word) {
    // Nearly every line fits the buffer's room, and goes in at once.
    if (lineBytes(word.size()) < kBlockSize - end_) {
        end_ = static_cast<std::size_t>(formatLine(buffer_.get() + end_, word) - buffer_.get());
        return {};
    }
    if (Result<> result = put(word); result.failed()) return result;
    return put(kLineEnd);
}

Result<> LineWriter::put(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t room = std::min(bytes.size(), kBlockSize - end_);
        std::memcpy(buffer_.get() + end_, bytes.data(), room);
        end_ += room;
        bytes.remove_prefix(room);
        if (end_ == kBlockSize) {
            if (Result<> result = handOver(); result.failed()) return result;
        }
    }
    return {};
}

Result<> writeAll(FileSystem& fs, int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = retry([&] { return fs.write(fd, bytes, size); });
        if (wrote < 0) return lastError();
        // A write that takes nothing at all will not take more on a retry.
        if (wrote == 0) return IoError::DiskFull;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return {};
}

Result<> LineWriter::writeLines(std::string_view lines) {
    if (lines.size() < kBlockSize) return put(lines);
    if (Result<> result = handOver(); result.failed()) return result;
    if (Result<> result = waitForBlock(); result.failed()) return result;
    wroteAny_ = true;
    if (Result<> result = writeBlock(lines.data(), lines.size(), written_); result.failed()) return result;
    written_ += lines.size();
    if (writing_.afterBlock) writing_.afterBlock(written_, lines.size());
    return {};
}

Result<> LineWriter::flush() {
    if (Result<> result = handOver(); result.failed()) return result;
    return waitForBlock();
}

void LineWriter::abandon() noexcept {
    static_cast<void>(waitForSending());
    pending_ = false;
    end_ = 0;
    if (!writer_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    stopping_ = false;
}

void LineWriter::sendBlocks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return sendingBefore_.has_value() || stopping_; });
        if (!sendingBefore_) return;
        const std::uint64_t before = *sendingBefore_;
        lock.unlock();
        const Result<> sent = writeBlock(sending_.get(), sendingSize_, before);
        lock.lock();
        sent_ = sent;
        sendingBefore_.reset();
        changed_.notify_all();
    }
}

Result<> LineWriter::waitForSending() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !sendingBefore_.has_value(); });
    return sent_;
}

Result<> LineWriter::handOver() {
    if (Result<> result = waitForBlock(); result.failed()) return result;
    const std::size_t size = std::exchange(end_, 0);
    if (size == 0) return {};
    wroteAny_ = true;
    if (!writing_.behind) {
        if (Result<> result = writeBlock(buffer_.get(), size, written_); result.failed()) return result;
        written_ += size;
        if (writing_.afterBlock) writing_.afterBlock(written_, size);
        return {};
    }
    std::swap(buffer_, sending_);
    sendingSize_ = size;
    pending_ = true;
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { sendBlocks(); });
        } catch (const std::system_error&) {
            // No thread to be had: the block is written here and now.
            sent_ = writeBlock(sending_.get(), sendingSize_, written_);
            return {};
        }
    }
    {
        const std::lock_guard lock(mutex_);
        sendingBefore_ = written_;
    }
    changed_.notify_all();
    return {};
}

Result<> LineWriter::waitForBlock() {
    if (!pending_) return {};
    pending_ = false;
    if (Result<> sent = waitForSending(); sent.failed()) return sent;
    written_ += sendingSize_;
    if (writing_.afterBlock) writing_.afterBlock(written_, sendingSize_);
    return {};
}

Result<> LineWriter::writeBlock(const char* bytes, std::size_t size, std::uint64_t before) const {
    if (Result<> result = writeAll(fs_, fd_, bytes, size); result.failed()) return result;
    // The file ends in an fsync before it counts; starting the disk on each further stretch lets it
    // work while the rest is written, rather than all of it while the user waits. Stretches of a few
    // blocks keep its writes large. Only a hint: a failure changes nothing, and the fsync reports any
    // real trouble.
    const std::uint64_t after = before + size;
    if (writing_.startsWriteback && after / kWritebackStretch != before / kWritebackStretch) {
        fs_.startWriteback(fd_);
    }
    return {};
}

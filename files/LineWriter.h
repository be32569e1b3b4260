#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "files/FileSystem.h"
#include "files/Result.h"

// Writes all `size` bytes to `fd`, carrying on after short writes.
[[nodiscard]] Result<> writeAll(FileSystem& fs, int fd, const char* bytes, std::size_t size);

// Writes words as lines (the word's bytes and CR LF) to a descriptor, through a buffer of its own: a
// failure may surface at the write of the word, at a later one or at the flush.
//
// Writing a whole file, it can write behind: each full block goes to the descriptor on a thread of
// the writer's own, which waits for the next, while the words of the next are gathered, so that the system's
// work on a block and the gathering of the next take their time side by side rather than one after the other.
// Its file system calls then still come one at a time and in their order, and before any the caller makes
// after flush() or abandon().
class LineWriter {
  public:
    // Told after every block that reached the descriptor, with the bytes written in all so far: on
    // the caller's thread, at its next write step, and it may throw to stop the writing.
    using AfterBlock = std::function<void(std::uint64_t written, std::size_t block)>;

    struct Writing {
        AfterBlock afterBlock;
        // Each block on the writer's own thread, while the next is filled.
        bool behind = false;
        // Asks the disk to start on each further stretch of the file as soon as it is written.
        bool startsWriteback = false;
    };

    explicit LineWriter(FileSystem& fileSystem) : fs_(fileSystem) {}
    ~LineWriter() { abandon(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Writes to `fd` from here on, at whatever place its writes go to.
    void start(int fd, Writing writing);

    [[nodiscard]] Result<> writeWord(std::string_view word);
    // Writes the bytes as they are.
    [[nodiscard]] Result<> put(std::string_view bytes);
    // Writes lines made already (see formatLine()), as put() does; a block's worth or more goes
    // straight from where it is, on the calling thread, after the bytes before it: for a caller that
    // makes its lines in batches on threads of its own, and would otherwise copy each batch once more.
    [[nodiscard]] Result<> writeLines(std::string_view lines);
    // Writes out what the buffer holds, and returns once every block has reached the descriptor.
    [[nodiscard]] Result<> flush();
    // Waits for a block still being written, and drops what the buffer holds: the descriptor is
    // then the caller's alone again.
    void abandon() noexcept;

    // Whether a write was tried, so that the descriptor's file may have changed.
    [[nodiscard]] bool wroteAny() const { return wroteAny_; }
    [[nodiscard]] std::uint64_t written() const { return written_; }

  private:
    // Sends the buffer's bytes on, once the block before them has reached the descriptor.
    Result<> handOver();
    // Waits for the block being written, if any, and tells of it.
    Result<> waitForBlock();
    // Writes one block that follows `before` bytes; on the writing thread when writing behind.
    [[nodiscard]] Result<> writeBlock(const char* bytes, std::size_t size, std::uint64_t before) const;
    // The writing thread: sends each block handed to it, until it is stopped.
    void sendBlocks();
    // Waits until no block is on its way; the outcome of the last one sent.
    [[nodiscard]] Result<> waitForSending();

    FileSystem& fs_;
    int fd_ = -1;
    Writing writing_;
    std::unique_ptr<char[]> buffer_;
    std::size_t end_ = 0;
    std::uint64_t written_ = 0;
    bool wroteAny_ = false;

    // Writing behind: the block on its way to the descriptor, in a buffer of its own, whether the
    // caller has yet to hear of it, and the thread that writes the blocks. Under the lock: where the
    // block goes (none once it is written), its outcome, and whether the thread is to end.
    std::unique_ptr<char[]> sending_;
    std::size_t sendingSize_ = 0;
    bool pending_ = false;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::uint64_t> sendingBefore_;
    Result<> sent_;
    bool stopping_ = false;
};

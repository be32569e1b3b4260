#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "FileSystem.h"
#include "IoResult.h"

// Writes all `size` bytes to `fd`, carrying on after short writes.
[[nodiscard]] IoResult writeAll(FileSystem& fs, int fd, const char* bytes, std::size_t size);

// Writes words as lines (the word's bytes and CR LF) to a descriptor, through a buffer of its own: a
// failure may surface at the write of the word, at a later one or at the flush.
class LineWriter {
  public:
    // Told after every block that reached the descriptor, with the bytes written in all so far.
    using AfterBlock = std::function<void(std::uint64_t written, std::size_t block)>;

    explicit LineWriter(FileSystem& fileSystem) : fs_(fileSystem) {}

    // Writes to `fd` from here on, at whatever place its writes go to.
    void start(int fd, AfterBlock afterBlock = {});

    [[nodiscard]] IoResult writeWord(std::string_view word);
    // Writes the bytes as they are.
    [[nodiscard]] IoResult put(std::string_view bytes);
    // Writes out what the buffer holds.
    [[nodiscard]] IoResult flush();

    // Whether a write was tried, so that the descriptor's file may have changed.
    [[nodiscard]] bool wroteAny() const { return wroteAny_; }
    [[nodiscard]] std::uint64_t written() const { return written_; }

  private:
    FileSystem& fs_;
    int fd_ = -1;
    AfterBlock afterBlock_;
    std::unique_ptr<char[]> buffer_;
    std::size_t end_ = 0;
    std::uint64_t written_ = 0;
    bool wroteAny_ = false;
};

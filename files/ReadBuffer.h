#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "files/LineCursor.h"

// One block of bytes that a file is read into over and over, for a reader that keeps no word once
// it has seen it: before each read, the line still being read moves to the block's start.
class ReadBuffer {
  public:
    // Empty, for a file read from its start; the block is made the first time.
    void reset();

    [[nodiscard]] LineCursor& lines() { return lines_; }
    [[nodiscard]] char* bytes() { return bytes_.get(); }
    [[nodiscard]] std::span<char> roomForBlock();
    // The cursor's size() is the count of bytes held.
    void grow(std::size_t /*got*/) {}

  private:
    std::unique_ptr<char[]> bytes_;
    LineCursor lines_;
};

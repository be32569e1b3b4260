#pragma once

#include <cstddef>

// A run of bytes in one block that grows at its end, for words and the file bytes around them. A large
// block comes from the system (see SystemBlocks.h); a small one from operator new.
//
// Past its size, a block always holds eight more bytes that can be read, so that a word's first eight
// bytes can be loaded at once wherever the word lies.
class ByteBlock {
  public:
    static constexpr std::size_t kReadableSlack = 8;

    ByteBlock() = default;
    ~ByteBlock();
    ByteBlock(ByteBlock&& other) noexcept;
    ByteBlock& operator=(ByteBlock&& other) noexcept;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;

    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] const char* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

    // Makes room for `size` bytes in all; the bytes held stay, but may move. Throws std::bad_alloc
    // (system_blocks::BeyondBudget past the memory budget), and then the block is as it was.
    void reserve(std::size_t size);
    // Room for `size` bytes, from what the block maps already where it can: for a few bytes added to
    // a list loaded whole, for which reserve() would move all of it to grow it a step ahead.
    void reserveInPlace(std::size_t size);

    // Sets the size to `size`, at most capacity(): bytes past the old size are whatever was written
    // into the room.
    void resize(std::size_t size);

    // Appends `count` bytes, making room as reserve() does.
    void append(const char* bytes, std::size_t count);

    // Gives back the room past the size, where that is worth a call to the system.
    void shrinkToFit() noexcept;

    void swap(ByteBlock& other) noexcept;

  private:
    [[nodiscard]] std::size_t blockBytes() const { return data_ ? capacity_ + kReadableSlack : 0; }
    void settle(char* data, std::size_t capacity);
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    // Bytes that can be written, not counting the slack.
    std::size_t capacity_ = 0;
};

#include "memory/ByteBlock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "memory/SystemBlocks.h"

ByteBlock::~ByteBlock() { release(); }

ByteBlock::ByteBlock(ByteBlock&& other) noexcept { swap(other); }

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
    ByteBlock(std::move(other)).swap(*this);
    return *this;
}

void ByteBlock::swap(ByteBlock& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

void ByteBlock::reserve(std::size_t size) {
    // Even room for nothing has its slack: an empty word is loaded like any other.
    if (size <= capacity_ && data_) return;
    // Growing by half at least keeps appending word by word linear.
    const system_blocks::Grown grown =
        system_blocks::grow(data_, blockBytes(), size_, size + kReadableSlack,
                            std::max(size, capacity_ + capacity_ / 2) + kReadableSlack);
    settle(static_cast<char*>(grown.block), grown.bytes - kReadableSlack);
}

void ByteBlock::reserveInPlace(std::size_t size) {
    const std::size_t mapped = system_blocks::mappedBytes(blockBytes());
    if (!data_ || size + kReadableSlack > mapped) {
        reserve(size);
    } else if (size > capacity_) {
        settle(data_, mapped - kReadableSlack);
    }
}

void ByteBlock::shrinkToFit() noexcept {
    if (!system_blocks::isLarge(blockBytes())) return;
    try {
        settle(static_cast<char*>(
                   system_blocks::resizeSized(data_, blockBytes(), size_, size_ + kReadableSlack)),
               size_);
    } catch (const std::bad_alloc&) {
        // The block stays as it was: only address space is kept that could have gone back.
    }
}

void ByteBlock::settle(char* data, std::size_t capacity) {
    data_ = data;
    capacity_ = capacity;
    // The slack is read, never written, by word loads: it must hold defined bytes.
    std::memset(data_ + capacity_, 0, kReadableSlack);
}

void ByteBlock::resize(std::size_t size) { size_ = size; }

void ByteBlock::append(const char* bytes, std::size_t count) {
    reserve(size_ + count);
    if (count > 0) std::memcpy(data_ + size_, bytes, count);
    size_ += count;
}

void ByteBlock::release() noexcept {
    if (!data_) return;
    system_blocks::releaseSized(data_, capacity_ + kReadableSlack);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

#include "ByteBlock.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "SystemBlocks.h"

namespace {

bool isLarge(std::size_t bytes) { return bytes >= system_blocks::kLargeBytes; }

}  // namespace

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
    const std::size_t capacity = std::max(size, capacity_ + capacity_ / 2);
    const std::size_t oldBytes = capacity_ + kReadableSlack;
    const std::size_t newBytes = capacity + kReadableSlack;
    char* grown = nullptr;
    if (data_ && isLarge(oldBytes)) {
        grown = static_cast<char*>(system_blocks::resize(data_, oldBytes, newBytes));
    } else {
        grown = static_cast<char*>(isLarge(newBytes) ? system_blocks::allocate(newBytes)
                                                     : ::operator new(newBytes));
        const std::size_t held = size_;
        if (data_) std::memcpy(grown, data_, held);
        release();
        size_ = held;
    }
    data_ = grown;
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
    const std::size_t bytes = capacity_ + kReadableSlack;
    if (isLarge(bytes)) {
        system_blocks::release(data_, bytes);
    } else {
        ::operator delete(data_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

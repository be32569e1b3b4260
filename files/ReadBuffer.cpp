#include "files/ReadBuffer.h"

#include <cstring>

#include "files/BlockSize.h"

void ReadBuffer::reset() {
    lines_.reset();
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
}

std::span<char> ReadBuffer::roomForBlock() {
    const std::size_t unfinished = lines_.size() - lines_.next();
    std::memmove(bytes_.get(), bytes_.get() + lines_.next(), unfinished);
    lines_.movedTo(0);
    return {bytes_.get() + unfinished, kBlockSize - unfinished};
}

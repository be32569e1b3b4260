/*
 * Keeps a list's entries as one run inside a block from system_blocks. The block's start and byte
 * count are worked out from data_, head_ and capacity_, so the three change together. reserve()
 * and shrinkToFit() resize the block, while insert() and erase() only shift entries within it and
 * move the border between head room and capacity.
 */
#include "list/WordEntries.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "memory/SystemBlocks.h"

WordEntries::~WordEntries() { release(); }

WordEntries::WordEntries(WordEntries&& other) noexcept { swap(other); }

WordEntries& WordEntries::operator=(WordEntries&& other) noexcept {
    // The temporary leaves with the old block and releases it; moving a list onto itself ends with
    // its entries back in place.
    WordEntries(std::move(other)).swap(*this);
    return *this;
}

void WordEntries::swap(WordEntries& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(head_, other.head_);
}

void WordEntries::reserve(std::size_t count, std::size_t wanted) {
    if (count <= capacity_) return;
    constexpr std::size_t kEntry = sizeof(WordEntry);
    // The entries are copied anyway when a small block makes way for one from the system, and the
    // room before them comes then.
    const bool copied = !system_blocks::isLarge(blockBytes()) &&
                        system_blocks::isLarge((kHeadRoom + std::max(count, wanted)) * kEntry);
    const std::size_t head = head_ == 0 && copied ? kHeadRoom : head_;
    const system_blocks::Grown grown =
        system_blocks::grow(block(), blockBytes(), (head_ + size_) * kEntry, (head + count) * kEntry,
                            (head + std::max(count, wanted)) * kEntry);
    WordEntry* const block = static_cast<WordEntry*>(grown.block);
    // The entries still lie at the old head; the two ranges overlap once there are more than 341
    // of them, hence memmove.
    if (head != head_) std::memmove(block + head, block + head_, size_ * kEntry);
    data_ = block + head;
    head_ = head;
    capacity_ = grown.bytes / kEntry - head;
}

void WordEntries::shrinkToFit() noexcept {
    if (!system_blocks::isLarge(blockBytes())) return;
    try {
        // An empty list keeps one slot, so the size asked for is never zero.
        const std::size_t kept = std::max<std::size_t>(size_, 1);
        WordEntry* const block = static_cast<WordEntry*>(
            system_blocks::resizeSized(this->block(), blockBytes(), (head_ + size_) * sizeof(WordEntry),
                                       (head_ + kept) * sizeof(WordEntry)));
        data_ = block + head_;
        capacity_ = kept;
    } catch (const std::bad_alloc&) {
        // The block stays as it was: only address space is kept that could have gone back.
    }
}

void WordEntries::insert(WordEntry* place, const WordEntry& entry) {
    const auto before = static_cast<std::size_t>(place - data_);
    // Of 10 entries, place 3 moves the three before it down, given head room; place 5 moves the
    // five from it up.
    if (head_ > 0 && before < size_ - before) {
        std::memmove(data_ - 1, data_, before * sizeof(WordEntry));
        --data_;
        --head_;
        ++capacity_;
        data_[before] = entry;
    } else {
        std::memmove(place + 1, place, (size_ - before) * sizeof(WordEntry));
        *place = entry;
    }
    ++size_;
}

void WordEntries::erase(WordEntry* place) {
    const auto before = static_cast<std::size_t>(place - data_);
    // Of 10 entries, erasing the one at 4 moves four up and leaves a head slot; at 5, the four
    // after it move down.
    if (before < size_ - before - 1) {
        std::memmove(data_ + 1, data_, before * sizeof(WordEntry));
        ++data_;
        ++head_;
        --capacity_;
    } else {
        std::memmove(place, place + 1, (size_ - before - 1) * sizeof(WordEntry));
    }
    --size_;
}

void WordEntries::release() noexcept {
    if (!data_) return;
    system_blocks::releaseSized(block(), blockBytes());
    data_ = nullptr;
    size_ = capacity_ = head_ = 0;
}

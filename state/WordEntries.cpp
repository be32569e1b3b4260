/*
 * Keeps word entries in one block that is moved as raw bytes. reserve() and shrinkToFit() may
 * replace the block, which leaves pointers into it stale, while insert() and erase() shift entries
 * within it.
 */
#include "WordEntries.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "SystemBlocks.h"

WordEntries::~WordEntries() { release(); }

WordEntries::WordEntries(WordEntries&& other) noexcept { swap(other); }

WordEntries& WordEntries::operator=(WordEntries&& other) noexcept {
    // The temporary ends up with the old block and frees it; moving onto itself keeps the entries.
    WordEntries(std::move(other)).swap(*this);
    return *this;
}

void WordEntries::swap(WordEntries& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(populated_, other.populated_);
}

void WordEntries::reserve(std::size_t count, std::size_t wanted) {
    if (count <= capacity_) return;
    // Beyond the budget, `wanted` falls back to `count`. If that throws too, no member has
    // changed.
    const system_blocks::Grown grown =
        system_blocks::grow(data_, blockBytes(), size_ * sizeof(WordEntry), count * sizeof(WordEntry),
                            std::max(count, wanted) * sizeof(WordEntry));
    data_ = static_cast<WordEntry*>(grown.block);
    capacity_ = grown.bytes / sizeof(WordEntry);
    populated_ = std::min(populated_, capacity_);
}

void WordEntries::shrinkToFit() noexcept {
    if (!system_blocks::isLarge(blockBytes())) return;
    try {
        // An empty list keeps room for one entry, so the block never shrinks to zero bytes.
        data_ = static_cast<WordEntry*>(
            system_blocks::resizeSized(data_, blockBytes(), size_ * sizeof(WordEntry),
                                       std::max<std::size_t>(size_, 1) * sizeof(WordEntry)));
        capacity_ = std::max<std::size_t>(size_, 1);
        populated_ = std::min(populated_, capacity_);
    } catch (const std::bad_alloc&) {
        // The block stays as it was: only address space is kept that could have gone back.
    }
}

void WordEntries::populateAhead(std::size_t count) {
    // Bytes become whole entries, rounded down: with 12-byte entries, 4096 bytes would count as
    // 341.
    populated_ = system_blocks::populateAhead(data_, blockBytes(), populated_ * sizeof(WordEntry),
                                              size_ * sizeof(WordEntry), count * sizeof(WordEntry)) /
                 sizeof(WordEntry);
}

// Needs room reserved beforehand, as nothing here grows the block; `entry` must not lie at or past
// `place`, since those entries shift before it is copied.
void WordEntries::insert(WordEntry* place, const WordEntry& entry) {
    std::memmove(place + 1, place, static_cast<std::size_t>(end() - place) * sizeof(WordEntry));
    *place = entry;
    ++size_;
}

// `place` must be an entry, not end(), or the byte count wraps around.
void WordEntries::erase(WordEntry* place) {
    std::memmove(place, place + 1, static_cast<std::size_t>(end() - place - 1) * sizeof(WordEntry));
    --size_;
}

void WordEntries::release() noexcept {
    if (!data_) return;
    system_blocks::releaseSized(data_, blockBytes());
    data_ = nullptr;
    size_ = capacity_ = populated_ = 0;
}

#pragma once

#include <cstddef>

#include "list/WordEntry.h"

// A list's entries, in one block that grows in place where it is large (see SystemBlocks.h): growing
// never holds the old entries and a copy of them at once, so ten million entries need their own 120 MB
// and no more. An entry made by growTo() is left unwritten.
//
// A block may keep room before its entries too: a page's worth is made when a small block's entries
// are copied into one from the system, and an erase near the front leaves its slot there. An insert
// or an erase then moves the entries on the shorter side of its place: a word added near the front of
// a list of a million moves none of them.
class WordEntries {
  public:
    WordEntries() = default;
    ~WordEntries();
    WordEntries(WordEntries&& other) noexcept;
    WordEntries& operator=(WordEntries&& other) noexcept;
    WordEntries(const WordEntries&) = delete;
    WordEntries& operator=(const WordEntries&) = delete;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] WordEntry* data() { return data_; }
    [[nodiscard]] WordEntry* begin() { return data_; }
    [[nodiscard]] WordEntry* end() { return data_ + size_; }
    [[nodiscard]] const WordEntry* begin() const { return data_; }
    [[nodiscard]] const WordEntry* end() const { return data_ + size_; }
    [[nodiscard]] WordEntry& operator[](std::size_t position) { return data_[position]; }
    [[nodiscard]] const WordEntry& operator[](std::size_t position) const { return data_[position]; }
    [[nodiscard]] const WordEntry& back() const { return data_[size_ - 1]; }

    // Makes room for `count` entries in all, and for `wanted` when the memory budget allows. Throws
    // std::bad_alloc (system_blocks::BeyondBudget past the budget), and then the entries are as they
    // were.
    void reserve(std::size_t count, std::size_t wanted = 0);
    // Gives back the room past the size, where that is worth a call to the system.
    void shrinkToFit() noexcept;

    // These need the room to be there already (see reserve()); insert() may take the room before the
    // entries instead, and then the entries before `place` move one down.
    void push_back(const WordEntry& entry) { data_[size_++] = entry; }
    void insert(WordEntry* place, const WordEntry& entry);
    void growTo(std::size_t size) { size_ = size; }

    void erase(WordEntry* place);

    void swap(WordEntries& other) noexcept;

  private:
    // The room a block gets before its entries when it comes from the system: one page.
    static constexpr std::size_t kHeadRoom = 4096 / sizeof(WordEntry);

    [[nodiscard]] WordEntry* block() const { return data_ - head_; }
    [[nodiscard]] std::size_t blockBytes() const { return (head_ + capacity_) * sizeof(WordEntry); }
    void release() noexcept;

    WordEntry* data_ = nullptr;
    std::size_t size_ = 0;
    // The room from the first entry on, and the room before it.
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
};

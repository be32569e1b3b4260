#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FileIdentity.h"
#include "SystemBlockAllocator.h"

// A failure of the word list itself, shown to the user like an I/O failure.
class EListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Told of every change to a WordList, so that a view can follow the list without copying it.
// Each "about to" call comes before the change and its partner right after it; a change that fails
// fails before its "about to" call, so the two always come as a pair.
class WordListObserver {
  public:
    virtual void wordListAboutToReset() = 0;
    virtual void wordListReset() = 0;
    virtual void wordListAboutToInsert(std::size_t position) = 0;
    virtual void wordListInserted() = 0;
    virtual void wordListAboutToRemove(std::size_t position) = 0;
    virtual void wordListRemoved() = 0;
    // The selected entry changed: a position, or none.
    virtual void wordListSelectionChanged(std::optional<std::size_t> selected) = 0;

  protected:
    ~WordListObserver() = default;
};

// Where a listed word lives in its arena.
struct WordEntry {
    // The word's first eight bytes, big-endian and zero-padded, so that most comparisons are one
    // integer comparison.
    std::uint64_t prefix;
    std::uint32_t offset;
    std::uint32_t length;
};

// A list's entries and its words' bytes: one block each, which goes back to the system when freed
// once it is large (see SystemBlockAllocator).
using WordEntries = std::vector<WordEntry, SystemBlockAllocator<WordEntry>>;
using WordArena = std::basic_string<char, std::char_traits<char>, SystemBlockAllocator<char>>;

// Words gathered from one source, not yet sorted, to be merged into a WordList in one go. Storing
// them in one byte arena keeps a million words in tens of megabytes.
class WordBatch {
  public:
    // Make room for `bytes` bytes of words, or `words` words, in all when the memory is there: hints,
    // which never fail.
    void reserveBytes(std::size_t bytes);
    void reserveWords(std::size_t words);
    // Throws EListError "Unable to insert a line" when the batch cannot hold the word, and then holds
    // the words it held before.
    void add(std::string_view word);
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // The bytes of all words added so far.
    [[nodiscard]] std::size_t bytes() const { return arena_.size(); }

  private:
    friend class WordList;
    WordEntries entries_;
    WordArena arena_;
};

// The sorted list of words that the window shows: ascending unsigned byte order, a proper prefix
// before the longer word, duplicates kept, at most one entry selected. Binary search over it (Find)
// relies on exactly this order.
class WordList {
  public:
    WordList() = default;
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    [[nodiscard]] std::size_t count() const { return entries_.size(); }

    // The word at 0-based `position`; outside 0..count-1 throws EListError
    // "List index out of bounds (position)". The bytes stay valid until the list next changes.
    [[nodiscard]] std::string_view at(std::ptrdiff_t position) const;

    // Inserts one word at its sorted place, after any equal entries; other entries keep their
    // order. Throws EListError "Unable to insert a line" when the list cannot hold it.
    void add(std::string_view word);

    // Sorts the batch and merges it in: O(n log n) for the whole batch, not one insert per word.
    // When the batch holds any word, nothing is selected afterwards. `source` is the file the words
    // came from and `complete` says whether that file was read whole; see origin(). Throws
    // EListError "Unable to insert a line" when the list cannot hold the words, and then keeps the
    // entries it had.
    void merge(WordBatch&& batch, const FileIdentity& source, bool complete);

    // Removes every entry; nothing is selected afterwards.
    void clear();

    // Removes the selected entry, if any; nothing is selected afterwards.
    void removeSelected();

    // Selects entry `position`, which the view then shows; outside 0..count-1 throws EListError
    // "List index out of bounds (position)".
    void select(std::size_t position);
    void clearSelection();
    [[nodiscard]] std::optional<std::size_t> selected() const { return selected_; }

    // The one file, in one version, whose words the list holds, read whole by every merge since the
    // list was last empty; none after clear(), after add(), after a merge from another file or another
    // version of it, after a read that did not finish, and after a merge that failed. Writing the list
    // back over a file is safe only when this is that file as it is now.
    [[nodiscard]] const std::optional<FileIdentity>& origin() const { return origin_; }

    // At most one observer; pass nullptr to detach.
    void setObserver(WordListObserver* observer) { observer_ = observer; }

  private:
    [[nodiscard]] std::string_view wordOf(const WordEntry& entry) const;
    void mergeEntries(WordBatch&& batch);
    void setSelected(std::optional<std::size_t> selected);

    WordEntries entries_;
    WordArena arena_;
    std::optional<std::size_t> selected_;
    std::optional<FileIdentity> origin_;
    WordListObserver* observer_ = nullptr;
};

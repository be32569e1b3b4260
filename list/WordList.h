#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "list/WordEntries.h"
#include "memory/ByteBlock.h"

// A failure of the word list itself, shown to the user like an I/O failure.
class EListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The words would take more than the list may hold: more entries than a view can number, or more
// memory than the program may use. The dictionary layer tells the user in words of its own.
class EListTooLarge final : public EListError {
  public:
    EListTooLarge() : EListError("Unable to insert a line") {}
};

// How many words, and bytes of them, a list holds at most: a view numbers its rows with int, and
// entries name their words' bytes with 32-bit offsets. A batch is held to them too, as its words go
// into a list whole. Tests lower them to reach them.
struct ListLimits {
    std::size_t words = INT_MAX;
    std::size_t bytes = std::numeric_limits<std::uint32_t>::max() - ByteBlock::kReadableSlack;
};

// Told of every change to a WordList, so that a view can follow the list without copying it.
// Each "about to" call comes before the change and its partner right after it; a change that fails
// fails before its "about to" call, so the two always come as a pair.
class WordListObserver {
  public:
    virtual void wordListAboutToReset() = 0;
    virtual void wordListReset() = 0;
    virtual void wordListAboutToRemove(std::size_t position) = 0;
    virtual void wordListRemoved() = 0;
    // The selected entry changed: a position, or none.
    virtual void wordListSelectionChanged(std::optional<std::size_t> selected) = 0;

  protected:
    ~WordListObserver() = default;
};

// Words gathered from one source, not yet sorted, to be merged into a WordList in one go. The words
// lie among the batch's bytes, which a reader may fill with a file's bytes as they are and then name
// the words among them: a million words then cost one copy of the file and twelve bytes each.
//
// Every step that can fail throws EListError "Unable to insert a line" and leaves the batch holding
// the words it held before.
class WordBatch {
  public:
    WordBatch() = default;
    explicit WordBatch(ListLimits limits) : limits_(limits) {}

    // Make room for `bytes` bytes, or `words` words, in all when the memory is there: hints, which
    // never fail.
    void reserveBytes(std::size_t bytes);
    void reserveWords(std::size_t words);

    // Appends the word's bytes and lists it. At most WordEntry::kMaxLength bytes.
    void add(std::string_view word);

    // Room for `count` more bytes past the batch's bytes: where to write them. The bytes held stay,
    // but may move, so they are named by offset.
    [[nodiscard]] char* room(std::size_t count);
    // The first `count` bytes of the room now belong to the batch.
    void grow(std::size_t count) { bytes_.resize(bytes_.size() + count); }
    // Gives up the bytes from `size` on; no listed word may lie there.
    void cut(std::size_t size) { bytes_.resize(size); }
    [[nodiscard]] char* data() { return bytes_.data(); }

    // Lists the word of `length` bytes (at most WordEntry::kMaxLength) that lies at `offset` among
    // the batch's bytes, after the words listed before.
    void addWordAt(std::size_t offset, std::size_t length) {
        if (entries_.size() == entries_.capacity()) makeRoomForEntry();
        const WordEntry entry{WordEntry::keyOf(bytes_.data() + offset, length),
                              static_cast<std::uint32_t>(offset)};
        // Keys that differ in their leading bytes order two words alone; a tie is settled in full.
        if (inOrder_ && !entries_.empty()) {
            const std::uint64_t last = entries_.back().key;
            if (!(last < entry.key && (last ^ entry.key) >> 8 != 0)) inOrder_ = followsLast(entry);
        }
        entries_.push_back(entry);
    }

    // Room for exactly `words` entries, in place of any listed, left unwritten for a reader that puts
    // them in an order of its own (see WordBuckets); they are listed once written. Throws
    // EListTooLarge past the memory budget or the list's limit, EListError "Unable to insert a line"
    // when no memory is to be had, and then lists what it listed before.
    [[nodiscard]] WordEntry* entriesFor(std::size_t words);
    // The entries are in the list's order now: a reader sorted them.
    void markInOrder() { inOrder_ = true; }

    // Moves the words from the `firstWord`th on (0-based) together, in order, to start at `at`, which
    // lies at or before the first of them, and returns where the last of them ends: what lay between
    // them is then free to be cut. For a reader whose bytes hold much besides the words.
    std::size_t packWordsFrom(std::size_t firstWord, std::size_t at);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // How many bytes the batch holds: the words and whatever lies between them.
    [[nodiscard]] std::size_t bytes() const { return bytes_.size(); }

  private:
    friend class WordList;
    void makeRoomForEntry();
    [[nodiscard]] bool followsLast(const WordEntry& entry) const;

    ListLimits limits_;
    WordEntries entries_;
    ByteBlock bytes_;
    // Whether the words came in the list's order, as a file that Delete wrote holds them: they then
    // need no sorting.
    bool inOrder_ = true;
};

// The sorted list of words that the window shows: ascending unsigned byte order, a proper prefix
// before the longer word, duplicates kept, at most one entry selected. Binary search over it (Find)
// relies on exactly this order.
class WordList {
  public:
    WordList() = default;
    explicit WordList(ListLimits limits) : limits_(limits) {}
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    [[nodiscard]] std::size_t count() const { return entries_.size(); }

    // The word at 0-based `position`; outside 0..count-1 throws EListError
    // "List index out of bounds (position)". The bytes stay valid until the list next changes.
    [[nodiscard]] std::string_view at(std::size_t position) const {
        if (position >= entries_.size()) failIndex(position);
        const WordEntry& entry = entries_[position];
        return {bytes_.data() + entry.offset, entry.length()};
    }

    // Whether the list holds `word`: a binary search in the list's order.
    [[nodiscard]] bool holds(std::string_view word) const;

    // Sorts the batch and merges it in: O(n log n) for the whole batch, not one insert per word.
    // When the batch holds any word, nothing is selected afterwards. Throws EListError "Unable to
    // insert a line" when the list cannot hold the words, and then keeps the entries it had.
    void merge(WordBatch&& batch);

    // Puts the batch's words, sorted, in place of every entry, with nothing selected. Throws as
    // merge() does, and then leaves the list exactly as it was.
    void replaceWith(WordBatch&& batch);

    // Lists `word` in its place: after any equal words, moving the entries past it, with no sort.
    // Nothing is selected afterwards. Throws EListError "Unable to insert a line" (a word longer than
    // WordEntry::kMaxLength, or no memory) or EListTooLarge, and then the list is exactly as it was.
    void insert(std::string_view word);

    // Removes every entry; nothing is selected afterwards.
    void clear();

    // Removes the selected entry, if any; nothing is selected afterwards.
    void removeSelected();

    // Selects entry `position`, which the view then shows; outside 0..count-1 throws EListError
    // "List index out of bounds (position)".
    void select(std::size_t position);
    void clearSelection();
    [[nodiscard]] std::optional<std::size_t> selected() const { return selected_; }

    // At most one observer; pass nullptr to detach.
    void setObserver(WordListObserver* observer) { observer_ = observer; }

  private:
    [[noreturn]] static void failIndex(std::size_t position);
    static void sortBatch(WordBatch& batch);
    void mergeEntries(WordBatch&& batch);
    // After a read: gives back the room that its words did not take.
    void settleBlocks() noexcept;
    void setSelected(std::optional<std::size_t> selected);

    ListLimits limits_;
    WordEntries entries_;
    ByteBlock bytes_;
    std::optional<std::size_t> selected_;
    WordListObserver* observer_ = nullptr;
};

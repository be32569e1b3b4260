#include "list/WordList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "list/WordSort.h"
#include "memory/SystemBlocks.h"

namespace {

[[noreturn]] void failInsert() { throw EListError("Unable to insert a line"); }

// Runs a step that takes memory: the budget's refusal is the list's own failure for too many words,
// any other want of memory the failure to insert.
template <typename Step>
void takingMemory(const Step& step) {
    try {
        step();
    } catch (const system_blocks::BeyondBudget&) {
        throw EListTooLarge();
    } catch (const std::bad_alloc&) {
        failInsert();
    }
}

// Too much for one block is no failure: the words still go in as they come, or fail there. Room
// past the memory budget is not asked for, so that the budget's refusal comes where the words pass it.
template <typename Container>
void reserveIfPossible(Container& container, std::size_t count, std::size_t unitBytes) {
    try {
        container.reserve(std::min(count, system_blocks::roomLeft() / unitBytes));
    } catch (const std::exception&) {
    }
}

// Room for one more entry; doubling keeps adding entry by entry linear, up to the limit.
void makeRoomForOneMore(WordEntries& entries, std::size_t limit) {
    if (entries.size() < entries.capacity()) return;
    if (entries.size() >= limit) throw EListTooLarge();
    takingMemory([&] { entries.reserve(entries.size() + 1, std::min(2 * entries.size(), limit)); });
}

// Merges the sorted `added` into the `listed` entries at the front of `entries`, which has room for
// both, from the back: each entry moves only into room that no unmoved entry holds, so no second block
// is needed. Equal words keep the listed ones first.
void mergeFromBack(WordEntries& entries, std::size_t listed, const WordEntries& added, ByteOrder order) {
    WordEntry* const front = entries.begin();
    WordEntry* out = front + listed + added.size();
    const WordEntry* fromListed = front + listed;
    const WordEntry* fromAdded = added.end();
    while (fromAdded != added.begin()) {
        if (fromListed != front && order(fromAdded[-1], fromListed[-1])) {
            *--out = *--fromListed;
        } else {
            *--out = *--fromAdded;
        }
    }
}

}  // namespace

void WordBatch::reserveBytes(std::size_t bytes) {
    reserveIfPossible(bytes_, std::min(bytes, limits_.bytes), 1);
}

void WordBatch::reserveWords(std::size_t words) {
    reserveIfPossible(entries_, std::min(words, limits_.words), sizeof(WordEntry));
}

char* WordBatch::room(std::size_t count) {
    if (count > limits_.bytes - bytes_.size()) throw EListTooLarge();
    takingMemory([&] { bytes_.reserve(bytes_.size() + count); });
    return bytes_.data() + bytes_.size();
}

void WordBatch::makeRoomForEntry() { makeRoomForOneMore(entries_, limits_.words); }

bool WordBatch::followsLast(const WordEntry& entry) const {
    return !ByteOrder{bytes_.data()}(entry, entries_.back());
}

void WordBatch::add(std::string_view word) {
    if (word.size() > WordEntry::kMaxLength) failInsert();
    const std::size_t offset = bytes_.size();
    std::copy(word.begin(), word.end(), room(word.size()));
    // Room for the entry comes before the bytes are taken, so a failure leaves no bytes without one.
    if (entries_.size() == entries_.capacity()) makeRoomForEntry();
    grow(word.size());
    addWordAt(offset, word.size());
}

WordEntry* WordBatch::entriesFor(std::size_t words) {
    if (words > limits_.words) throw EListTooLarge();
    takingMemory([&] { entries_.reserve(words); });
    entries_.growTo(words);
    inOrder_ = false;
    return entries_.data();
}

std::size_t WordBatch::packWordsFrom(std::size_t firstWord, std::size_t at) {
    char* const bytes = bytes_.data();
    for (auto entry = entries_.begin() + static_cast<std::ptrdiff_t>(firstWord); entry != entries_.end();
         ++entry) {
        std::memmove(bytes + at, bytes + entry->offset, entry->length());
        entry->offset = static_cast<std::uint32_t>(at);
        at += entry->length();
    }
    return at;
}

void WordList::failIndex(std::size_t position) {
    throw EListError("List index out of bounds (" + std::to_string(position) + ")");
}

void WordList::merge(WordBatch&& batch) {
    if (!batch.entries_.empty()) mergeEntries(std::move(batch));
}

void WordList::sortBatch(WordBatch& batch) {
    if (!batch.inOrder_) sortWords(batch.entries_, batch.bytes_.data());
}

void WordList::replaceWith(WordBatch&& batch) {
    sortBatch(batch);
    if (observer_) observer_->wordListAboutToReset();
    entries_ = std::move(batch.entries_);
    bytes_ = std::move(batch.bytes_);
    selected_.reset();
    settleBlocks();
    if (observer_) observer_->wordListReset();
}

void WordList::mergeEntries(WordBatch&& batch) {
    if (batch.entries_.size() > limits_.words - entries_.size()) throw EListTooLarge();
    if (batch.bytes_.size() > limits_.bytes - bytes_.size()) throw EListTooLarge();
    sortBatch(batch);

    // Everything that allocates is done before the view is told, so a failure leaves the list and
    // the view as they were.
    if (entries_.empty()) {
        if (observer_) observer_->wordListAboutToReset();
        // No entry refers to the old bytes, so the batch's can take their place now.
        entries_ = std::move(batch.entries_);
        bytes_ = std::move(batch.bytes_);
    } else {
        const std::size_t shift = bytes_.size();
        const std::size_t listed = entries_.size();
        takingMemory([&] {
            try {
                bytes_.append(batch.bytes_.data(), batch.bytes_.size());
                entries_.reserve(listed + batch.entries_.size());
            } catch (const std::bad_alloc&) {
                bytes_.resize(shift);
                throw;
            }
        });
        for (WordEntry& entry : batch.entries_) entry.offset += static_cast<std::uint32_t>(shift);
        if (observer_) observer_->wordListAboutToReset();
        entries_.growTo(listed + batch.entries_.size());
        mergeFromBack(entries_, listed, batch.entries_, ByteOrder{bytes_.data()});
    }
    selected_.reset();
    settleBlocks();
    if (observer_) observer_->wordListReset();
}

void WordList::settleBlocks() noexcept {
    // A read reserves room for what the file might hold; what its words did not take is address
    // space that the next read's budget may need.
    entries_.shrinkToFit();
    bytes_.shrinkToFit();
}

bool WordList::holds(std::string_view word) const {
    // The list's order is the one std::string_view compares in: bytes unsigned, a prefix first.
    const auto wordOf = [this](const WordEntry& entry) {
        return std::string_view(bytes_.data() + entry.offset, entry.length());
    };
    const auto* const first = std::lower_bound(
        entries_.begin(), entries_.end(), word,
        [&](const WordEntry& entry, std::string_view sought) { return wordOf(entry) < sought; });
    return first != entries_.end() && wordOf(*first) == word;
}

void WordList::insert(std::string_view word) {
    if (word.size() > WordEntry::kMaxLength) failInsert();
    if (word.size() > limits_.bytes - bytes_.size()) throw EListTooLarge();
    // Both blocks make their room before anything changes, so that a failure changes nothing.
    const std::size_t offset = bytes_.size();
    takingMemory([&] { bytes_.reserveInPlace(offset + word.size()); });
    makeRoomForOneMore(entries_, limits_.words);
    bytes_.append(word.data(), word.size());
    const WordEntry entry{WordEntry::keyOf(bytes_.data() + offset, word.size()),
                          static_cast<std::uint32_t>(offset)};
    WordEntry* const place =
        std::upper_bound(entries_.begin(), entries_.end(), entry, ByteOrder{bytes_.data()});

    if (observer_) observer_->wordListAboutToReset();
    entries_.insert(place, entry);
    selected_.reset();
    if (observer_) observer_->wordListReset();
}

void WordList::clear() {
    if (observer_) observer_->wordListAboutToReset();
    // Swapping with empty containers frees the blocks; assigning empty ones may keep them, and a
    // reload would then hold the old list's memory while it builds the new one.
    WordEntries().swap(entries_);
    ByteBlock().swap(bytes_);
    selected_.reset();
    if (observer_) observer_->wordListReset();
}

void WordList::removeSelected() {
    if (!selected_) return;
    const std::size_t position = *selected_;
    setSelected(std::nullopt);
    if (observer_) observer_->wordListAboutToRemove(position);
    entries_.erase(entries_.begin() + position);
    if (observer_) observer_->wordListRemoved();
}

void WordList::select(std::size_t position) {
    if (position >= entries_.size()) failIndex(position);
    setSelected(position);
}

void WordList::clearSelection() { setSelected(std::nullopt); }

void WordList::setSelected(std::optional<std::size_t> selected) {
    selected_ = selected;
    if (observer_) observer_->wordListSelectionChanged(selected_);
}

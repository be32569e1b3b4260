#include "WordList.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "WordSort.h"

namespace {

// Entries name their words' bytes with 32-bit offsets.
constexpr std::size_t kBytesLimit = std::numeric_limits<std::uint32_t>::max() - ByteBlock::kReadableSlack;

[[noreturn]] void failInsert() { throw EListError("Unable to insert a line"); }

// Too much for one block is no failure: the words still go in as they come, or fail there.
template <typename Container>
void reserveIfPossible(Container& container, std::size_t size) {
    try {
        container.reserve(size);
    } catch (const std::exception&) {
    }
}

// Room for one more entry; doubling keeps adding entry by entry linear. Throws std::bad_alloc.
void makeRoomForOneMore(WordEntries& entries) {
    if (entries.size() == entries.capacity()) entries.reserve(std::max<std::size_t>(1, 2 * entries.size()));
}

}  // namespace

void WordBatch::reserveBytes(std::size_t bytes) { reserveIfPossible(bytes_, std::min(bytes, kBytesLimit)); }

void WordBatch::reserveWords(std::size_t words) { reserveIfPossible(entries_, words); }

char* WordBatch::room(std::size_t count) {
    if (count > kBytesLimit - bytes_.size()) failInsert();
    try {
        bytes_.reserve(bytes_.size() + count);
    } catch (const std::bad_alloc&) {
        failInsert();
    }
    return bytes_.data() + bytes_.size();
}

void WordBatch::makeRoomForEntry() {
    try {
        makeRoomForOneMore(entries_);
    } catch (const std::bad_alloc&) {
        failInsert();
    }
}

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

void WordList::merge(WordBatch&& batch, const FileIdentity& source, bool complete) {
    // Decided on the list as it was; until the merge has succeeded, the list is no whole copy of
    // any source.
    const bool onlyThatSource = complete && (entries_.empty() || origin_ == source);
    origin_.reset();
    if (!batch.entries_.empty()) mergeEntries(std::move(batch));
    if (onlyThatSource) origin_ = source;
}

void WordList::sortBatch(WordBatch& batch) {
    try {
        if (!batch.inOrder_) sortWords(batch.entries_, batch.bytes_.data());
    } catch (const std::bad_alloc&) {
        failInsert();
    }
}

void WordList::replaceWith(WordBatch&& batch, const FileIdentity& source) {
    sortBatch(batch);
    if (observer_) observer_->wordListAboutToReset();
    entries_ = std::move(batch.entries_);
    bytes_ = std::move(batch.bytes_);
    selected_.reset();
    origin_ = source;
    if (observer_) observer_->wordListReset();
}

void WordList::mergeEntries(WordBatch&& batch) {
    if (bytes_.size() + batch.bytes_.size() > kBytesLimit) failInsert();
    sortBatch(batch);

    // Everything that allocates is done before the view is told, so a failure leaves the list and
    // the view as they were.
    WordEntries merged;
    if (entries_.empty()) {
        // No entry refers to the old bytes, so the batch's can take their place now.
        merged = std::move(batch.entries_);
        bytes_ = std::move(batch.bytes_);
    } else {
        const auto shift = static_cast<std::uint32_t>(bytes_.size());
        try {
            bytes_.append(batch.bytes_.data(), batch.bytes_.size());
            merged.reserve(entries_.size() + batch.entries_.size());
        } catch (const std::bad_alloc&) {
            bytes_.resize(shift);
            failInsert();
        }
        for (WordEntry& entry : batch.entries_) entry.offset += shift;
        std::merge(entries_.begin(), entries_.end(), batch.entries_.begin(), batch.entries_.end(),
                   std::back_inserter(merged), ByteOrder{bytes_.data()});
    }

    if (observer_) observer_->wordListAboutToReset();
    entries_ = std::move(merged);
    selected_.reset();
    if (observer_) observer_->wordListReset();
}

void WordList::insertFromFile(std::string_view word, const FileIdentity& before, const FileIdentity& after) {
    if (word.size() > WordEntry::kMaxLength || word.size() > kBytesLimit - bytes_.size()) failInsert();
    // Both blocks make their room before anything changes, so that a failure changes nothing.
    const std::size_t offset = bytes_.size();
    try {
        bytes_.reserve(offset + word.size());
        makeRoomForOneMore(entries_);
    } catch (const std::bad_alloc&) {
        failInsert();
    }
    bytes_.append(word.data(), word.size());
    const WordEntry entry{WordEntry::keyOf(bytes_.data() + offset, word.size()),
                          static_cast<std::uint32_t>(offset)};
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry, ByteOrder{bytes_.data()});

    if (observer_) observer_->wordListAboutToReset();
    entries_.insert(place, entry);
    selected_.reset();
    origin_ = origin_ == before ? std::optional(after) : std::nullopt;
    if (observer_) observer_->wordListReset();
}

void WordList::clear() {
    if (observer_) observer_->wordListAboutToReset();
    // Swapping with empty containers frees the blocks; assigning empty ones may keep them, and a
    // reload would then hold the old list's memory while it builds the new one.
    WordEntries().swap(entries_);
    ByteBlock().swap(bytes_);
    selected_.reset();
    origin_.reset();
    if (observer_) observer_->wordListReset();
}

void WordList::removeSelected() {
    if (!selected_) return;
    const std::size_t position = *selected_;
    setSelected(std::nullopt);
    if (observer_) observer_->wordListAboutToRemove(position);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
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

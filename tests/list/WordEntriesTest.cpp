// The list's entries as inserts and erases leave them: in order, wherever they happen, with only the
// entries on the shorter side of the place moved where the block has room before them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "list/WordEntries.h"

namespace {

// Entries that a list of this many holds in a block from the system.
constexpr std::uint32_t kLarge = 200'000;

WordEntry entry(std::uint32_t offset) { return {offset, offset}; }

// Room for one more at the end, as the list makes it: twice as much each time.
void makeRoom(WordEntries& entries) {
    if (entries.size() == entries.capacity()) entries.reserve(entries.size() + 1, 2 * entries.size());
}

// Filled one by one, as a read fills them: the block starts small and comes from the system later.
WordEntries entriesUpTo(std::uint32_t count) {
    WordEntries entries;
    for (std::uint32_t offset = 0; offset < count; ++offset) {
        makeRoom(entries);
        entries.push_back(entry(offset));
    }
    makeRoom(entries);
    return entries;
}

std::vector<std::uint32_t> offsetsUpTo(std::uint32_t count) {
    std::vector<std::uint32_t> offsets(count);
    std::iota(offsets.begin(), offsets.end(), 0);
    return offsets;
}

std::vector<std::uint32_t> offsetsOf(const WordEntries& entries) {
    std::vector<std::uint32_t> offsets;
    for (const WordEntry& listed : entries) offsets.push_back(listed.offset);
    return offsets;
}

// A list that starts small and grows into a block from the system on its way, and one that starts
// there.
class WordEntriesOf : public testing::TestWithParam<std::uint32_t> {};

TEST_P(WordEntriesOf, insertsAndErasesAnywhere_keepTheEntriesInTheirOrder) {
    const std::uint32_t count = GetParam();
    WordEntries entries = entriesUpTo(count);
    std::vector<std::uint32_t> expected = offsetsUpTo(count);
    ASSERT_EQ(offsetsOf(entries), expected);
    // Enough inserts at the front to use up the room before the entries and go on without it, erases
    // near the front that make room again, and places all over the list.
    std::uint32_t next = count;
    std::uint64_t seed = 1;
    for (int step = 0; step < 3000; ++step) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        const std::size_t place = step < 1000 ? 0 : step < 1500 ? 1 : (seed >> 33) % (expected.size() + 1);
        if (step % 3 == 2 && place < expected.size()) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(place));
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(place));
            continue;
        }
        makeRoom(entries);
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(place), entry(next));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(place), next++);
    }
    EXPECT_EQ(offsetsOf(entries), expected);
    entries.shrinkToFit();
    EXPECT_EQ(offsetsOf(entries), expected);
    // Past what a small block holds, with the room its erases left before the entries.
    while (expected.size() < kLarge) {
        makeRoom(entries);
        entries.push_back(entry(next));
        expected.push_back(next++);
    }
    EXPECT_EQ(offsetsOf(entries), expected);
}

INSTANTIATE_TEST_SUITE_P(WordEntries, WordEntriesOf,
                         testing::Values(std::uint32_t{1000}, std::uint32_t{kLarge}));

// An insert or erase in the front half leaves the entries behind it where they are, and one in the
// back half those before it.
TEST(WordEntries, insertOrEraseMovesOnlyTheShorterSide) {
    WordEntries entries = entriesUpTo(kLarge);
    const WordEntry* const first = entries.begin();
    const WordEntry* const last = &entries[kLarge - 1];

    entries.insert(entries.begin() + 1, entry(kLarge));
    EXPECT_EQ(&entries[kLarge], last) << "the entries after a place near the front moved";
    EXPECT_EQ(entries.begin(), first - 1);

    entries.erase(entries.begin() + 1);
    EXPECT_EQ(&entries[kLarge - 1], last) << "the entries after a place near the front moved";
    EXPECT_EQ(entries.begin(), first);

    entries.insert(entries.end() - 1, entry(kLarge));
    EXPECT_EQ(entries.begin(), first) << "the entries before a place near the end moved";
    entries.erase(entries.end() - 2);
    EXPECT_EQ(entries.begin(), first) << "the entries before a place near the end moved";
    EXPECT_EQ(offsetsOf(entries), offsetsUpTo(kLarge));
}

}  // namespace

// The word list when memory runs out part-way through a change: each test makes every allocation of
// one change fail in turn, until the change succeeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "list/WordList.h"
#include "support/FailingAllocations.h"
#include "support/WordListContents.h"

namespace {

// The file the words come from.

using Words = std::vector<std::string>;

// Counts the notices still waiting for their partner; it must not allocate, as it runs while an
// allocation is set to fail.
class Balance final : public WordListObserver {
  public:
    int open = 0;
    int deepest = 0;

    void wordListAboutToReset() override { begin(); }
    void wordListReset() override { --open; }
    void wordListAboutToRemove(std::size_t /*position*/) override { begin(); }
    void wordListRemoved() override { --open; }
    void wordListSelectionChanged(std::optional<std::size_t> /*selected*/) override {}

  private:
    void begin() { deepest = std::max(deepest, ++open); }
};

// Four words fill the entries' block exactly, so the next word makes it grow.
const Words kListed = {"aaaa", "bbbb", "cccc", "dddd"};
const std::string kLongWord = "bbbb and some more bytes";

// Runs `change` with allocation `failing` set to fail; true when the change failed.
template <typename Change>
bool failsWith(int failing, Change change) {
    failAllocationAt(failing);
    bool failed = false;
    try {
        change();
    } catch (const EListError& failure) {
        failed = true;
        EXPECT_STREQ(failure.what(), "Unable to insert a line");
    }
    failAllocationAt(0);
    return failed;
}

// Enough words to be sorted by their first two bytes in a pass of its own, which takes working room.
Words manyWords() {
    Words words;
    for (int i = 0; i < 70000; ++i) words.push_back(std::to_string(i * 7919 % 70000));
    return words;
}

class MergeAllocationFailure : public testing::TestWithParam<Words> {};

TEST_P(MergeAllocationFailure, intoFilledList_eachFailure_keepsListAndPairsNotices) {
    for (int failing = 1;; ++failing) {
        WordList list;
        list.merge(batchOf(kListed));
        WordBatch more = batchOf(GetParam());
        Balance balance;
        list.setObserver(&balance);
        const bool failed = failsWith(failing, [&] { list.merge(std::move(more)); });
        list.setObserver(nullptr);
        EXPECT_EQ(balance.open, 0) << "allocation " << failing;
        if (!failed) {
            EXPECT_EQ(list.count(), kListed.size() + GetParam().size());
            break;
        }
        EXPECT_EQ(entriesOf(list), kListed) << "allocation " << failing;
    }
}

INSTANTIATE_TEST_SUITE_P(WordListAllocationFailure, MergeAllocationFailure,
                         testing::Values(Words{kLongWord, "eeee"}, manyWords()),
                         [](const testing::TestParamInfo<Words>& info) {
                             return info.param.size() > 2 ? "manyWords" : "twoWords";
                         });

TEST(WordListAllocationFailure, batchAdd_eachFailure_keepsTheWordsAddedBefore) {
    for (int failing = 1;; ++failing) {
        WordBatch batch = batchOf(kListed);
        const bool failed = failsWith(failing, [&] { batch.add(kLongWord); });
        WordList list;
        list.merge(std::move(batch));
        if (!failed) {
            EXPECT_EQ(list.count(), 5U);
            break;
        }
        EXPECT_EQ(entriesOf(list), kListed) << "allocation " << failing;
    }
}

TEST(WordListAllocationFailure, batchReserve_failure_isOnlyAHint) {
    WordBatch batch;
    failAllocationAt(1);
    EXPECT_NO_THROW(batch.reserveBytes(1000));
    failAllocationAt(1);
    EXPECT_NO_THROW(batch.reserveWords(1000));
    failAllocationAt(0);
    batch.add("aaaa");
    EXPECT_EQ(batch.size(), 1U);
}

}  // namespace

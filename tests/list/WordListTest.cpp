#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "list/WordList.h"
#include "support/RowName.h"
#include "support/Windows1251.h"
#include "support/WordListContents.h"

namespace {

using namespace std::string_literals;
using Words = std::vector<std::string>;

const std::string kA = "а"_cp1251;
const std::string kB = "б"_cp1251;
const std::string kV = "в"_cp1251;
const std::string kYo = "ё"_cp1251;
const std::string kHouse = "дом"_cp1251;
const std::string kHedgehog = "ёж"_cp1251;
const std::string kBeetle = "жук"_cp1251;

struct OrderCase {
    std::string name;
    Words given;
    Words sorted;
};

[[maybe_unused]] void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// How the words reach the list: in one batch, split between two, or one batch per word, so that the
// merge into a list that already holds words is met from both sides.
enum class Filling { OneBatch, TwoBatches, BatchPerWord };
constexpr const char* kFillingNames[] = {"oneBatch", "twoBatches", "batchPerWord"};

// An order case with one way of filling the list.
struct OrderRow {
    OrderCase order;
    Filling filling;
    std::string name;
};

[[maybe_unused]] void PrintTo(const OrderRow& row, std::ostream* out) { *out << row.name; }

class WordListOrder : public testing::TestWithParam<OrderRow> {};

TEST_P(WordListOrder, listsUnsignedByteOrder) {
    const OrderCase& c = GetParam().order;
    const Filling filling = GetParam().filling;
    const auto half = static_cast<std::ptrdiff_t>(c.given.size() / 2);
    const Words first(c.given.begin(), c.given.begin() + half);
    const Words rest(c.given.begin() + half, c.given.end());
    WordList list;
    switch (filling) {
        case Filling::OneBatch:
            list.merge(batchOf(c.given));
            break;
        case Filling::TwoBatches:
            list.merge(batchOf(first));
            list.merge(batchOf(rest));
            break;
        case Filling::BatchPerWord:
            for (const std::string& word : c.given) list.merge(batchOf({word}));
            break;
    }
    EXPECT_EQ(entriesOf(list), c.sorted);
}

// Seven bytes is where a word's leading bytes stop deciding alone, and lengths take over; from the
// eighth on the bytes are compared. Several rows sit around both.
const OrderCase kOrderCases[] = {
    {"cyrillic_sorted", {kB, kA, kV}, {kA, kB, kV}},
    {"duplicates_kept", {kA, kB, kA, kA}, {kA, kA, kA, kB}},
    {"prefix_beforeLongerWord", {"ab", "abc", "a", ""}, {"", "a", "ab", "abc"}},
    {"prefixPastEightBytes_beforeLongerWord",
     {"abcdefghij", "abcdefgh", "abcdefghi", "abcdefg"},
     {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij"}},
    {"differencePastEightBytes_decides",
     {"abcdefgh2", "abcdefgh10", "abcdefgh1"},
     {"abcdefgh1", "abcdefgh10", "abcdefgh2"}},
    {"nul_isSmallestByteNotPadding", {"a\x01", "a\0\0"s, "a", "a\0"s}, {"a", "a\0"s, "a\0\0"s, "a\x01"}},
    // In order but for one pair whose first seven bytes tie: the order is not taken on trust.
    {"inOrderButForATiePastSevenBytes",
     {"a", "abcdefgh1", "abcdefgh2", "abcdefgh10"},
     {"a", "abcdefgh1", "abcdefgh10", "abcdefgh2"}},
    {"differenceAtEighthByte_decides",
     {"abcdefgz", "abcdefgaa", "abcdefga"},
     {"abcdefga", "abcdefgaa", "abcdefgz"}},
    {"nulAtEighthByte_afterSevenByteWord", {"abcdefg\0"s, "abcdefg"}, {"abcdefg", "abcdefg\0"s}},
    {"nulPastEightBytes_afterPrefix", {"abcdefgh\0"s, "abcdefgh"}, {"abcdefgh", "abcdefgh\0"s}},
    {"highBytes_afterAscii", {kA, "z", "\x80", "A", "\x7F"}, {"A", "z", "\x7F", "\x80", kA}},
    {"highBytePastEightBytes_afterLowByte",
     {"аааааааая"_cp1251, "\xE0\xE0\xE0\xE0\xE0\xE0\xE0\xE0\x01"},
     {"\xE0\xE0\xE0\xE0\xE0\xE0\xE0\xE0\x01", "аааааааая"_cp1251}},
    {"yo_beforeA", {kA, kYo}, {kYo, kA}},
    {"yoWord_beforeD_asBytesSay", {kHouse, kHedgehog, kBeetle}, {kHedgehog, kHouse, kBeetle}},
};

const std::vector<OrderRow> kOrderRows = crossed<OrderRow>(
    kOrderCases, std::vector<Filling>{Filling::OneBatch, Filling::TwoBatches, Filling::BatchPerWord},
    [](const OrderCase& order, Filling filling) {
        return OrderRow{order, filling, order.name + "_" + kFillingNames[static_cast<int>(filling)]};
    });

INSTANTIATE_TEST_SUITE_P(Orders, WordListOrder, testing::ValuesIn(kOrderRows), RowName{});

// Enough words that a batch is put in order by the values of its bytes, bucket by bucket, not by
// comparing neighbours, and by its first two bytes in one pass before that: few letters, NUL and 0xFF
// among them, and half the words sharing their first eight bytes, so that the bytes past those decide.
TEST(WordListMerge, largeBatch_listsUnsignedByteOrder) {
    std::mt19937 random(7);
    const char letters[] = {'\0', 'a', 'b', '\xE0', '\xFF'};
    Words words;
    for (int i = 0; i < 100000; ++i) {
        std::string word = i % 2 == 0 ? "" : "аааааааа"_cp1251;
        for (auto length = random() % 12; length > 0; --length) word += letters[random() % 5];
        words.push_back(word);
    }
    WordList list;
    list.merge(batchOf(words));
    // std::string compares as unsigned bytes, a proper prefix first: the list's own order.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(entriesOf(list), words);
}

// Words inserted one at a time into a filled list go where a full sort would put them: few letters and
// long shared beginnings, so that most places are settled past the key, among equal words or at an end.
TEST(WordListInsert, eachWordGoesToItsSortedPlace) {
    std::mt19937 random(11);
    const char letters[] = {'\0', 'a', '\xE0', '\xFF'};
    const auto randomWord = [&] {
        std::string word = random() % 2 == 0 ? "" : "ааааааа"_cp1251;
        for (auto length = random() % 4; length > 0; --length) word += letters[random() % 4];
        return word;
    };
    Words words;
    for (int i = 0; i < 200; ++i) words.push_back(randomWord());
    WordList list;
    list.merge(batchOf(words));
    for (int i = 0; i < 300; ++i) {
        const std::string word = randomWord();
        list.insert(word);
        words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    EXPECT_EQ(entriesOf(list), words);
}

class WordListTest : public testing::Test {
  protected:
    void SetUp() override { listWords(list, {kB, kA, kV}); }
    WordList list;
};

TEST_F(WordListTest, removeSelected_noneSelected_leavesList) {
    list.removeSelected();
    EXPECT_EQ(entriesOf(list), (Words{kA, kB, kV}));
    EXPECT_EQ(list.selected(), std::nullopt);
}

TEST_F(WordListTest, removeSelected_removesThatEntryOnly_nothingSelected) {
    listWords(list, {kB});
    list.select(2);
    list.removeSelected();
    EXPECT_EQ(entriesOf(list), (Words{kA, kB, kV}));
    EXPECT_EQ(list.selected(), std::nullopt);
}

TEST_F(WordListTest, clear_emptiesAndSelectsNothing) {
    list.select(1);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.selected(), std::nullopt);
}

std::string listFailure(const std::function<void()>& step) {
    try {
        step();
    } catch (const EListError& error) {
        return error.what();
    }
    return "no failure";
}

TEST_F(WordListTest, positionOutOfBounds_failsWithListIndexText) {
    EXPECT_EQ(listFailure([&] { (void)list.at(3); }), "List index out of bounds (3)");
    EXPECT_EQ(listFailure([&] { list.select(7); }), "List index out of bounds (7)");
    list.clear();
    EXPECT_EQ(listFailure([&] { (void)list.at(0); }), "List index out of bounds (0)");
}

// Records each notice with the count the list had at that moment, which shows whether it came before
// or after the change.
class Recorder final : public WordListObserver {
  public:
    explicit Recorder(const WordList& list) : list_(list) {}
    Words events;

    void wordListAboutToReset() override { note("aboutToReset"); }
    void wordListReset() override { note("reset"); }
    void wordListAboutToRemove(std::size_t position) override {
        note("aboutToRemove " + std::to_string(position));
    }
    void wordListRemoved() override { note("removed"); }
    void wordListSelectionChanged(std::optional<std::size_t> selected) override {
        note("selected " + (selected ? std::to_string(*selected) : std::string("none")));
    }

  private:
    void note(const std::string& event) { events.push_back(event + " @" + std::to_string(list_.count())); }
    const WordList& list_;
};

TEST_F(WordListTest, observer_toldOfEveryChangeInOrder) {
    Recorder recorder(list);
    list.setObserver(&recorder);
    list.select(2);
    list.clearSelection();
    list.select(1);
    list.removeSelected();
    list.removeSelected();
    list.merge(batchOf({kV, kYo}));
    list.merge(WordBatch{});
    list.clear();
    list.setObserver(nullptr);
    listWords(list, {kA});
    EXPECT_EQ(recorder.events, (Words{"selected 2 @3", "selected none @3", "selected 1 @3",
                                      "selected none @3", "aboutToRemove 1 @3", "removed @2",
                                      "aboutToReset @2", "reset @4", "aboutToReset @4", "reset @0"}));
}

TEST_F(WordListTest, insert_dropsTheSelectionAndResetsTheView) {
    list.select(1);
    Recorder recorder(list);
    list.setObserver(&recorder);
    list.insert(kB);
    list.setObserver(nullptr);
    EXPECT_EQ(entriesOf(list), (Words{kA, kB, kB, kV}));
    EXPECT_EQ(list.selected(), std::nullopt);
    EXPECT_EQ(recorder.events, (Words{"aboutToReset @3", "reset @4"}));
}

TEST_F(WordListTest, insert_wordTooLongForAnEntry_failsAndKeepsTheList) {
    EXPECT_EQ(listFailure([&] { list.insert(std::string(WordEntry::kMaxLength + 1, 'a')); }),
              "Unable to insert a line");
    EXPECT_EQ(entriesOf(list), (Words{kA, kB, kV}));
}

// A merge that brings words may put any entry at the selected position, so it leaves none selected;
// one that brings none changes no entry and keeps the selection.
TEST_F(WordListTest, merge_dropsTheSelectionOnlyWhenItBringsWords) {
    list.select(1);
    list.merge(WordBatch{});
    EXPECT_EQ(list.selected(), 1u);
    list.merge(batchOf({kYo}));
    EXPECT_EQ(entriesOf(list), (Words{kYo, kA, kB, kV}));
    EXPECT_EQ(list.selected(), std::nullopt);
}

// The limits of a list and of a batch, lowered to three words and nine bytes: a step that would pass
// one fails as too large for the list, and leaves the list and the batch as they were.
constexpr ListLimits kSmall{.words = 3, .bytes = 9};

struct PastALimit {
    std::string name;
    // What the list and the batch, both held to kSmall, hold before the step, in order.
    Words listed;
    Words batched;
    void (*step)(WordList& list, WordBatch& batch);
};

[[maybe_unused]] void PrintTo(const PastALimit& row, std::ostream* out) { *out << row.name; }

class ListLimit : public testing::TestWithParam<PastALimit> {};

TEST_P(ListLimit, stepPastIt_failsAsTooLargeAndChangesNothing) {
    const PastALimit& row = GetParam();
    WordList list(kSmall);
    WordBatch listing(kSmall);
    for (const std::string& word : row.listed) listing.add(word);
    list.merge(std::move(listing));
    WordBatch batch(kSmall);
    std::size_t bytes = 0;
    for (const std::string& word : row.batched) {
        batch.add(word);
        bytes += word.size();
    }

    EXPECT_THROW(row.step(list, batch), EListTooLarge);

    EXPECT_EQ(entriesOf(list), row.listed);
    EXPECT_EQ(batch.size(), row.batched.size());
    EXPECT_EQ(batch.bytes(), bytes);
}

void mergeBatch(WordList& list, WordBatch& batch) { list.merge(std::move(batch)); }

INSTANTIATE_TEST_SUITE_P(
    Limits, ListLimit,
    testing::Values(
        PastALimit{"mergeOfAThirdAndFourthWord", {"a", "b"}, {"c", "d"}, mergeBatch},
        PastALimit{
            "insertOfAFourthWord", {"a", "b", "c"}, {}, [](WordList& list, WordBatch&) { list.insert("d"); }},
        PastALimit{"mergeOfBytesPastTheNinth", {"abcd"}, {"efghij"}, mergeBatch},
        PastALimit{"insertOfBytesPastTheNinth",
                   {"abcd"},
                   {},
                   [](WordList& list, WordBatch&) { list.insert("efghij"); }},
        PastALimit{
            "batchOfAFourthWord", {}, {"a", "b", "c"}, [](WordList&, WordBatch& batch) { batch.add("d"); }},
        PastALimit{"batchOfBytesPastTheNinth",
                   {},
                   {"abcd"},
                   [](WordList&, WordBatch& batch) { (void)batch.room(6); }}),
    RowName{});

}  // namespace

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "support/MemoryWindowState.h"
#include "support/RowName.h"

namespace {

// Windows-1251: а б в г д е ж з are \xE0 to \xE7, кот is \xEA\xEE\xF2, Кот \xCA\xEE\xF2.
const std::vector<std::string> kAbv = {"\xE0", "\xE1", "\xE2"};
const std::vector<std::string> kAbvgdezh = {"\xE0", "\xE1", "\xE2", "\xE3", "\xE4", "\xE5", "\xE6", "\xE7"};

struct Probes {
    const char* name;
    std::vector<std::string> listed;
    std::optional<std::string> typed;
    std::string steps;
    // The entry found; none when the word is absent, which warns.
    std::optional<std::size_t> found;
};

void PrintTo(const Probes& row, std::ostream* os) { *os << row.name; }

class FindProbes : public testing::TestWithParam<Probes> {};

TEST_P(FindProbes, countsExactlyTheseProbes) {
    const Probes& row = GetParam();
    MemoryWindowState window;
    listWords(window.list, row.listed);
    window.typed = row.typed;

    findWord(window);

    EXPECT_EQ(window.steps, row.steps);
    EXPECT_EQ(window.list.selected(), row.found);
    EXPECT_EQ(window.warnings,
              row.found ? std::vector<std::string>{} : std::vector<std::string>{"Слова нет в словаре"});
    EXPECT_EQ(window.entries(), row.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Find, FindProbes,
    testing::Values(Probes{"emptyList_noProbe", {}, "\xE0", "0", std::nullopt},
                    // Probe at 1 finds б larger, then 0 is equal.
                    Probes{"first_twoProbes", kAbv, "\xE0", "2", 0},
                    // Probe at 1 finds б smaller, then 2 is equal.
                    Probes{"last_twoProbes", kAbv, "\xE2", "2", 2},
                    // Probes at 1 and 2 both smaller; the interval closes at hi - lo = 1.
                    Probes{"pastTheEnd_twoProbesThenAbsent", kAbv, "\xE3", "2", std::nullopt},
                    // Halving rounds down: probes at 3, 5, 6, 7, the most that 8 entries take.
                    Probes{"eightEntries_lastTakesFourProbes", kAbvgdezh, "\xE7", "4", 7},
                    Probes{"oneEntry_oneProbe", {"\xEA\xEE\xF2"}, "\xEA\xEE\xF2", "1", 0},
                    Probes{"otherCase_isAbsent", {"\xEA\xEE\xF2"}, "\xCA\xEE\xF2", "1", std::nullopt},
                    // A proper prefix orders before the longer word and is not equal to it.
                    Probes{"prefixOfEntry_isAbsent", {"\xEA\xEE\xF2"}, "\xEA\xEE", "1", std::nullopt},
                    Probes{"notWindows1251_noProbe", kAbv, std::nullopt, "0", std::nullopt}),
    RowName{});

TEST(Find, secondSearch_movesSelection_failedSearchClearsIt) {
    MemoryWindowState window;
    listWords(window.list, kAbv);

    window.typed = "\xE2";
    findWord(window);
    EXPECT_EQ(window.list.selected(), 2u);

    window.typed = "\xE0";
    findWord(window);
    EXPECT_EQ(window.list.selected(), 0u);

    window.typed = "\xE3";
    findWord(window);
    EXPECT_EQ(window.list.selected(), std::nullopt);
    EXPECT_EQ(window.entries(), kAbv);
    EXPECT_EQ(window.warnings, std::vector<std::string>{"Слова нет в словаре"});
}

// Sees the window as the user does while the warning box is up.
class WatchedWindowState : public MemoryWindowState {
  public:
    std::string stepsDuringWarning;
    std::optional<std::size_t> selectedDuringWarning;

    void showWarning(std::string_view text) override {
        stepsDuringWarning = steps;
        selectedDuringWarning = list.selected();
        MemoryWindowState::showWarning(text);
    }
};

TEST(Find, failedSearch_showsStepsAndNoSelectionWhileWarning) {
    WatchedWindowState window;
    listWords(window.list, kAbv);
    window.list.select(1);
    window.typed = "\xE3";

    findWord(window);

    EXPECT_EQ(window.stepsDuringWarning, "2");
    EXPECT_EQ(window.selectedDuringWarning, std::nullopt);
}

}  // namespace

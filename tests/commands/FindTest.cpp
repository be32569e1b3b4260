#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "support/MemoryWindowState.h"
#include "support/RowName.h"
#include "support/Windows1251.h"

namespace {

const std::vector<std::string> kAbv = {"а"_cp1251, "б"_cp1251, "в"_cp1251};
const std::vector<std::string> kAbvgdezh = {"а"_cp1251, "б"_cp1251, "в"_cp1251, "г"_cp1251,
                                            "д"_cp1251, "е"_cp1251, "ж"_cp1251, "з"_cp1251};
// A digit and a Latin letter, bytes below 0x80, before Cyrillic ones from 0xE0 on.
const std::vector<std::string> kDigitLatinAndCyrillic = {"7", "z", "а"_cp1251, "я"_cp1251};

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
    testing::Values(Probes{"emptyList_noProbe", {}, "а"_cp1251, "0", std::nullopt},
                    // Probe at 1 finds б larger, then 0 is equal.
                    Probes{"first_twoProbes", kAbv, "а"_cp1251, "2", 0},
                    // Probe at 1 finds б smaller, then 2 is equal.
                    Probes{"last_twoProbes", kAbv, "в"_cp1251, "2", 2},
                    // Probes at 1 and 2 both smaller; the interval closes at hi - lo = 1.
                    Probes{"pastTheEnd_twoProbesThenAbsent", kAbv, "г"_cp1251, "2", std::nullopt},
                    // Halving rounds down: probes at 3, 5, 6, 7, the most that 8 entries take.
                    Probes{"eightEntries_lastTakesFourProbes", kAbvgdezh, "з"_cp1251, "4", 7},
                    // Probe at 1 finds z smaller, as bytes compare unsigned, then 2 is equal.
                    Probes{"cyrillicAfterLatin_twoProbes", kDigitLatinAndCyrillic, "а"_cp1251, "2", 2},
                    Probes{"oneEntry_oneProbe", {"кот"_cp1251}, "кот"_cp1251, "1", 0},
                    Probes{"otherCase_isAbsent", {"кот"_cp1251}, "Кот"_cp1251, "1", std::nullopt},
                    // A proper prefix orders before the longer word and is not equal to it.
                    Probes{"prefixOfEntry_isAbsent", {"кот"_cp1251}, "ко"_cp1251, "1", std::nullopt},
                    Probes{"notWindows1251_noProbe", kAbv, std::nullopt, "0", std::nullopt}),
    RowName{});

TEST(Find, secondSearch_movesSelection_failedSearchClearsIt) {
    MemoryWindowState window;
    listWords(window.list, kAbv);

    window.typed = "в"_cp1251;
    findWord(window);
    EXPECT_EQ(window.list.selected(), 2u);

    window.typed = "а"_cp1251;
    findWord(window);
    EXPECT_EQ(window.list.selected(), 0u);

    window.typed = "г"_cp1251;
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
    window.typed = "г"_cp1251;

    findWord(window);

    EXPECT_EQ(window.stepsDuringWarning, "2");
    EXPECT_EQ(window.selectedDuringWarning, std::nullopt);
}

}  // namespace

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "commands/FileName.h"
#include "support/RowName.h"

namespace {

std::string times(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

struct FileNameCase {
    std::string name;
    std::string dictionaryName;
    std::string fileName;
};

[[maybe_unused]] void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.name; }

class FileNameRule : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameRule, appendsTxtAndCutsTo25Characters) {
    EXPECT_EQ(dictionaryFileName(GetParam().dictionaryName), GetParam().fileName);
}

// "я" is two bytes in UTF-8 and "€" three: the cut counts characters, so it never splits one.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameRule,
    testing::Values(FileNameCase{"plain", "dict", "dict.txt"},
                    FileNameCase{"ascii21_keepsTxt", times("a", 21), times("a", 21) + ".txt"},
                    FileNameCase{"ascii22_keepsTx", times("a", 22), times("a", 22) + ".tx"},
                    FileNameCase{"ascii23_keepsT", times("a", 23), times("a", 23) + ".t"},
                    FileNameCase{"ascii24_keepsDot", times("a", 24), times("a", 24) + "."},
                    FileNameCase{"ascii25_noEnding", times("a", 25), times("a", 25)},
                    FileNameCase{"ascii26_first25", times("a", 26), times("a", 25)},
                    FileNameCase{"cyrillic21_keepsTxt", times("я", 21), times("я", 21) + ".txt"},
                    FileNameCase{"cyrillic22_keepsTx", times("я", 22), times("я", 22) + ".tx"},
                    FileNameCase{"cyrillic23_keepsT", times("я", 23), times("я", 23) + ".t"},
                    FileNameCase{"cyrillic24_keepsDot", times("я", 24), times("я", 24) + "."},
                    FileNameCase{"cyrillic25_noEnding", times("я", 25), times("я", 25)},
                    FileNameCase{"cyrillic26_first25", times("я", 26), times("я", 25)},
                    FileNameCase{"mixedScripts22_keepsTx", "словарь_" + times("x", 14),
                                 "словарь_" + times("x", 14) + ".tx"},
                    FileNameCase{"threeByteCharacters23_keepsT", times("€", 23), times("€", 23) + ".t"},
                    FileNameCase{"empty_givesDotTxt", "", ".txt"},
                    FileNameCase{"spaces_notTrimmed", "  dict ", "  dict .txt"},
                    FileNameCase{"path_countsTowardTheCut", "folder/subfolders/dict",
                                 "folder/subfolders/dict.tx"},
                    FileNameCase{"anyCharacters_unchecked", "a*?:\"<>|", "a*?:\"<>|.txt"}),
    RowName{});

}  // namespace

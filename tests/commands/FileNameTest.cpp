/*
 * Checks dictionaryFileName against a table of names: ".txt" is appended first and the result is
 * then cut to 25 characters, so a long name loses part or all of its ending. One parameterized
 * test compares each row's result with the expected name, stepping through the lengths around the
 * cut in Latin and Cyrillic.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "commands/FileName.h"
#include "support/RowName.h"

namespace {

// Repeats a whole string, not a char, because "я" and "€" take several bytes in UTF-8. A count of
// 0 gives an empty string.
std::string times(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// For example, 22 letters plus ".txt" make 26 characters; the cut to 25 drops the last one and
// leaves ".tx".
struct FileNameCase {
    std::string name;
    std::string dictionaryName;
    std::string fileName;
};

// GoogleTest calls this to print a failing row; the attribute keeps compilers quiet if they see no
// use of it in the unnamed namespace.
[[maybe_unused]] void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.name; }

class FileNameRule : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameRule, appendsTxtAndCutsTo25Characters) {
    EXPECT_EQ(dictionaryFileName(GetParam().dictionaryName), GetParam().fileName);
}

// "я" is two bytes in UTF-8 and "€" three: the cut counts characters, so it never splits one.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameRule,
    testing::Values(
        FileNameCase{"shortName_getsDotTxt", "dict", "dict.txt"},
        FileNameCase{"latinNameOf21Letters_getsDotTxt", times("a", 21), times("a", 21) + ".txt"},
        FileNameCase{"latinNameOf22Letters_getsDotTx", times("a", 22), times("a", 22) + ".tx"},
        FileNameCase{"latinNameOf23Letters_getsDotT", times("a", 23), times("a", 23) + ".t"},
        FileNameCase{"latinNameOf24Letters_getsTheDotAlone", times("a", 24), times("a", 24) + "."},
        FileNameCase{"latinNameOf25Letters_getsNoEnding", times("a", 25), times("a", 25)},
        FileNameCase{"latinNameOf26Letters_isCutTo25", times("a", 26), times("a", 25)},
        FileNameCase{"cyrillicNameOf21Letters_getsDotTxt", times("я", 21), times("я", 21) + ".txt"},
        FileNameCase{"cyrillicNameOf22Letters_getsDotTx", times("я", 22), times("я", 22) + ".tx"},
        FileNameCase{"cyrillicNameOf23Letters_getsDotT", times("я", 23), times("я", 23) + ".t"},
        FileNameCase{"cyrillicNameOf24Letters_getsTheDotAlone", times("я", 24), times("я", 24) + "."},
        FileNameCase{"cyrillicNameOf25Letters_getsNoEnding", times("я", 25), times("я", 25)},
        FileNameCase{"cyrillicNameOf26Letters_isCutTo25", times("я", 26), times("я", 25)},
        FileNameCase{"mixedScriptsOf22Letters_getDotTx", "словарь_" + times("x", 14),
                     "словарь_" + times("x", 14) + ".tx"},
        FileNameCase{"threeByteCharactersOf23_getDotT", times("€", 23), times("€", 23) + ".t"},
        FileNameCase{"empty_givesDotTxt", "", ".txt"},
        FileNameCase{"spaces_notTrimmed", "  dict ", "  dict .txt"},
        FileNameCase{"path_countsTowardTheCut", "folder/subfolders/dict", "folder/subfolders/dict.tx"},
        FileNameCase{"anyCharacters_unchecked", "a*?:\"<>|", "a*?:\"<>|.txt"}),
    RowName{});

}  // namespace

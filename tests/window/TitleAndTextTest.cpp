/*
 * Checks applicationTitle and errorBoxText against tables of named cases. Each row pairs an input
 * with the exact expected text, and RowName turns the row into the test's name.
 */
#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "support/RowName.h"
#include "window/ApplicationTitle.h"
#include "window/MessageBoxes.h"

namespace {

struct Title {
    const char* name;
    const char* executable;
    const char* title;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// and not as a dump of the struct's bytes.
void PrintTo(const Title& title, std::ostream* out) { *out << title.name; }

class ApplicationTitle : public ::testing::TestWithParam<Title> {};

TEST_P(ApplicationTitle, followsTheExecutablesName) {
    EXPECT_EQ(applicationTitle(QString::fromUtf8(GetParam().executable)),
              QString::fromUtf8(GetParam().title));
}

// A dot in the folder does not count: "/a.b/MyTool.tar.gz" drops to "MyTool.tar.gz", is cut to
// "MyTool" and ends as "Mytool".
INSTANTIATE_TEST_SUITE_P(Executables, ApplicationTitle,
                         ::testing::Values(Title{"installed", "/usr/bin/trovelin", "trovelin"},
                                           Title{"relative", "../app/trovelin", "trovelin"},
                                           Title{"upperCase", "/opt/PROJECT1.EXE", "Project1"},
                                           Title{"firstLetterKept", "trovelin", "trovelin"},
                                           Title{"cutAtFirstDot", "/a.b/MyTool.tar.gz", "Mytool"},
                                           Title{"cyrillic", "ТРОВЕЛИН", "Тровелин"},
                                           Title{"leadingDot", "/usr/bin/.trovelin", ""}),
                         RowName{});

struct Failure {
    const char* name;
    std::string_view text;
    std::string_view shown;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class ErrorBoxText : public ::testing::TestWithParam<Failure> {};

// The last byte decides: text ending in a byte above "." (0x2E) gains a period, other text stays
// as it is. So "/" (0x2F) gains one, while "," (0x2C) and ")" (0x29) do not. "нет" ends in the
// UTF-8 byte 0x82, which counts as later only when bytes compare as unsigned.
TEST_P(ErrorBoxText, appendsAPeriodAfterALaterByte) {
    EXPECT_EQ(errorBoxText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorBoxText,
                         ::testing::Values(Failure{"letter", "File not found", "File not found."},
                                           Failure{"digit", "I/O error 103", "I/O error 103."},
                                           Failure{"parenthesis", "List index out of bounds (3)",
                                                   "List index out of bounds (3)"},
                                           Failure{"period", "Done.", "Done."}, Failure{"empty", "", ""},
                                           Failure{"comma", "a,", "a,"}, Failure{"slash", "a/", "a/."},
                                           Failure{"cyrillic", "нет", "нет."}),
                         RowName{});

}  // namespace

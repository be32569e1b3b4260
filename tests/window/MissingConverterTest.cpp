#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "FormTesting.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"
#include "window/Cp1251.h"
#include "window/Unit1.h"

// The program on a C library whose character-set modules are missing: iconv_open then fails with
// EINVAL for every conversion but its few built-in ones.
namespace {

iconv_t noConversion(const char*, const char*) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

iconv_t noDecoding(const char* to, const char* from) {
    return std::string_view(to) == "UTF-8" ? noConversion(to, from) : iconv_open(to, from);
}

// Opens the conversions with `opener` for one test, and the C library's own again after it.
class ConversionsOpenedWith {
  public:
    explicit ConversionsOpenedWith(ConversionOpener opener) : failure(openCp1251Conversions(opener)) {}
    ~ConversionsOpenedWith() { EXPECT_EQ(openCp1251Conversions(iconv_open), std::nullopt); }
    ConversionsOpenedWith(const ConversionsOpenedWith&) = delete;
    ConversionsOpenedWith& operator=(const ConversionsOpenedWith&) = delete;

    const std::optional<std::string> failure;
};

struct MissingConversion {
    const char* name;
    ConversionOpener opener;
};

void PrintTo(const MissingConversion& row, std::ostream* out) { *out << row.name; }

class WithoutConverter : public ::testing::TestWithParam<MissingConversion> {};

// Half a converter would show words that could not be typed back, so either half missing drops both.
TEST_P(WithoutConverter, startUp_saysWhyAndOnlyAsciiCrosses) {
    const ConversionsOpenedWith opened(GetParam().opener);
    ASSERT_TRUE(opened.failure);
    EXPECT_NE(opened.failure->find("Windows-1251"), std::string::npos) << *opened.failure;
    EXPECT_NE(opened.failure->find(std::strerror(EINVAL)), std::string::npos) << *opened.failure;
    EXPECT_EQ(cp1251ToUtf8("dict_1 \xEA\xEE\xF2\x98"), "dict_1 ????");
    EXPECT_EQ(utf8ToCp1251("dict_1 ~"), "dict_1 ~");
    EXPECT_EQ(utf8ToCp1251("кот"), std::nullopt);
    EXPECT_EQ(utf8ToCp1251("\xC2\x98"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cp1251, WithoutConverter,
                         ::testing::Values(MissingConversion{"noConversion", noConversion},
                                           MissingConversion{"noDecoding", noDecoding}),
                         RowName());

// The window without the converter, on a dictionary of two Latin words and кот.
const std::string kWords = "dog\r\ncat\r\nкот\r\n"_cp1251;

class WindowWithoutConverter : public ::testing::Test {
  protected:
    WindowWithoutConverter() {
        dir.write("dict.txt", kWords);
        form.ComboBox1->setEditText(QStringLiteral("dict"));
    }

    const ConversionsOpenedWith opened{noConversion};
    TempDir dir;
    CurrentFolder here{dir.path()};
    TForm1 form;
};

// Painting asks the model for every row shown; a conversion that threw there ended the program.
TEST_F(WindowWithoutConverter, open_paintsTheRowsWithQuestionMarks) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    NextBox box;
    form.Button2->click();
    form.grab();
    EXPECT_EQ(listedWords(form), QStringList({"cat", "dog", "???"}));
    EXPECT_FALSE(box.seen);
}

struct TypedWord {
    const char* name;
    QString word;
    FormButton button;
    QString warning;  // empty when no box opens
    std::string fileAfter;
};

void PrintTo(const TypedWord& row, std::ostream* out) { *out << row.name; }

class TypedWithoutConverter : public WindowWithoutConverter,
                              public ::testing::WithParamInterface<TypedWord> {};

// A Latin word works as ever; any other is one that no dictionary can hold, as for a word outside
// Windows-1251: Add refuses it and Find takes no step.
TEST_P(TypedWithoutConverter, latinWorks_othersAreRefused) {
    const TypedWord& typed = GetParam();
    form.Button2->click();
    form.Edit1->setText(typed.word);
    NextBox box;
    (form.*typed.button)->click();
    EXPECT_EQ(box.seen ? box.seen->text : QString(), typed.warning);
    EXPECT_EQ(dir.read("dict.txt"), typed.fileAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Window, TypedWithoutConverter,
    ::testing::Values(TypedWord{"addLatin", QStringLiteral("ant"), &TForm1::Button1, QString(),
                                "dog\r\ncat\r\nкот\r\nant\r\n"_cp1251},
                      TypedWord{"addCyrillic", QStringLiteral("кот"), &TForm1::Button1,
                                QStringLiteral("Слово содержит недопустимые символы"), kWords},
                      TypedWord{"findLatin", QStringLiteral("dog"), &TForm1::Button4, QString(), kWords},
                      TypedWord{"findCyrillic", QStringLiteral("кот"), &TForm1::Button4,
                                QStringLiteral("Слова нет в словаре"), kWords}),
    RowName());

// The list holds the file's bytes, not what it shows: Delete writes back кот as it was read.
TEST_F(WindowWithoutConverter, delete_keepsTheWordsShownAsQuestionMarks) {
    form.Button2->click();
    form.Edit1->setText(QStringLiteral("dog"));
    form.Button4->click();
    form.Button3->click();
    EXPECT_EQ(dir.read("dict.txt"), "cat\r\nкот\r\n"_cp1251);
    EXPECT_EQ(listedWords(form), QStringList({"cat", "???"}));
}

TEST_F(WindowWithoutConverter, failure_showsItsTextInTheErrorBox) {
    form.Button2->click();
    form.Edit1->setText(QStringLiteral("dog"));
    form.Button4->click();
    std::filesystem::remove(dir.file("dict.txt"));
    NextBox box;
    form.Button3->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->text, QStringLiteral("File not found."));
}

}  // namespace

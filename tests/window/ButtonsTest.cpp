#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <ostream>
#include <string>

#include "FormTesting.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "support/Windows1251.h"
#include "window/FixedRowListView.h"
#include "window/Unit1.h"

namespace {

// Each test runs the real window against a fresh folder, in which the dictionary "dict" is the file
// dict.txt; the words are written as Windows-1251 bytes and read back byte for byte.
class Buttons : public ::testing::Test {
  protected:
    Buttons() { form.ComboBox1->setEditText(QStringLiteral("dict")); }

    void clickOnRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        const QRect place = form.ListBox1->visualRect(form.ListBox1->model()->index(row, 0));
        QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, modifiers, place.center());
    }

    TempDir dir;
    CurrentFolder here{dir.path()};
    TForm1 form;
};

TEST_F(Buttons, open_listsTheFileSortedWithNothingSelected) {
    dir.write("dict.txt", "в\r\nа\r\nб\r\n"_cp1251);
    NextBox box;
    form.Button2->click();
    EXPECT_EQ(listedWords(form), QStringList({"а", "б", "в"}));
    EXPECT_EQ(viewSelection(form), std::nullopt);
    EXPECT_FALSE(box.seen);
}

TEST_F(Buttons, openTwice_listsEachWordTwice) {
    dir.write("dict.txt", "кот\r\n"_cp1251);
    form.Button2->click();
    form.Button2->click();
    EXPECT_EQ(listedWords(form), QStringList({"кот", "кот"}));
}

TEST_F(Buttons, openNameChosenFromDropDown_readsThatFile) {
    dir.write("dict.txt", "кот\r\n"_cp1251);
    form.ComboBox1->setEditText({});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ComboBox1->setFocus();
    QTest::keyClick(form.ComboBox1, Qt::Key_Down);
    NextBox box;
    form.Button2->click();
    EXPECT_EQ(listedWords(form), QStringList({"кот"}));
    EXPECT_FALSE(box.seen);
}

TEST_F(Buttons, openTypedName_readsThatFile) {
    dir.write("animals.txt", "кот\r\n"_cp1251);
    form.ComboBox1->setEditText(QStringLiteral("animals"));
    form.Button2->click();
    EXPECT_EQ(listedWords(form), QStringList({"кот"}));
}

TEST_F(Buttons, add_appendsTheTypedWordAndReloads) {
    dir.write("dict.txt", "кот\r\nпёс\r\n"_cp1251);
    form.Edit1->setText(QStringLiteral("мир"));
    NextBox box;
    form.Button1->click();
    EXPECT_EQ(dir.read("dict.txt"), "кот\r\nпёс\r\nмир\r\n"_cp1251);
    EXPECT_EQ(listedWords(form), QStringList({"кот", "мир", "пёс"}));
    EXPECT_FALSE(box.seen);
}

struct RefusedWord {
    const char* name;
    QString word;
    QString warning;
    // What the list shows after the warning: a word already there reloads it, while a word outside
    // Windows-1251, which no dictionary line can hold, is refused before any file is read.
    QStringList listed;
};

void PrintTo(const RefusedWord& row, std::ostream* out) { *out << row.name; }

class AddRefused : public Buttons, public ::testing::WithParamInterface<RefusedWord> {};

TEST_P(AddRefused, warnsAndLeavesTheFile) {
    dir.write("dict.txt", "кот\r\nпёс\r\n"_cp1251);
    form.Edit1->setText(GetParam().word);
    NextBox box;
    form.Button1->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->text, GetParam().warning);
    EXPECT_EQ(dir.read("dict.txt"), "кот\r\nпёс\r\n"_cp1251);
    EXPECT_EQ(listedWords(form), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, AddRefused,
    ::testing::Values(RefusedWord{"presentWord", QStringLiteral("кот"),
                                  QStringLiteral("Слово уже есть в словаре"), QStringList({"кот", "пёс"})},
                      RefusedWord{"outsideWindows1251", QStringLiteral("日本"),
                                  QStringLiteral("Слово содержит недопустимые символы"), QStringList()}),
    RowName{});

TEST_F(Buttons, deleteClickedRow_rewritesTheFileWithoutIt) {
    dir.write("dict.txt", "в\r\nа\r\nб\r\n"_cp1251);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Button2->click();
    clickOnRow(1);
    ASSERT_EQ(viewSelection(form), 1);
    form.Button3->click();
    EXPECT_EQ(dir.read("dict.txt"), "а\r\nв\r\n"_cp1251);
    EXPECT_EQ(listedWords(form), QStringList({"а", "в"}));
    EXPECT_EQ(viewSelection(form), std::nullopt);
}

// Delete takes the list's entry out before it writes the file, so a Delete that fails leaves the
// entry removed; the view must not then move the selection to a neighbour, or the next Delete would
// remove a word nobody chose.
struct SelectedRow {
    const char* name;
    int row;
};

void PrintTo(const SelectedRow& row, std::ostream* out) { *out << row.name; }

class DeleteFailing : public Buttons, public ::testing::WithParamInterface<SelectedRow> {};

TEST_P(DeleteFailing, theNextDeleteShowsTheFileAndLosesNoWord) {
    const int chosen = GetParam().row;
    const std::string words = "а\r\nб\r\nв\r\nг\r\n"_cp1251;
    const QStringList all({"а", "б", "в", "г"});
    QStringList left = all;
    left.removeAt(chosen);
    dir.write("dict.txt", words);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Button2->click();
    clickOnRow(chosen);
    ASSERT_EQ(viewSelection(form), chosen);

    // A name without a file: the word leaves the list, and stays in the file.
    form.ComboBox1->setEditText(QStringLiteral("missing"));
    {
        NextBox box;
        form.Button3->click();
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.seen->text, QStringLiteral("File not found."));
    }
    EXPECT_EQ(listedWords(form), left);
    EXPECT_EQ(viewSelection(form), std::nullopt);

    // The dictionary's own name again: the list lacks a word that the file holds, so Delete writes
    // nothing and shows the file to choose from again.
    form.ComboBox1->setEditText(QStringLiteral("dict"));
    NextBox refusal;
    form.Button3->click();
    ASSERT_TRUE(refusal.seen);
    EXPECT_EQ(refusal.seen->text,
              QStringLiteral(
                  "Список не совпадал с файлом словаря и прочитан из него заново. Выберите слово ещё раз"));
    EXPECT_EQ(dir.read("dict.txt"), words);
    EXPECT_EQ(listedWords(form), all);
    EXPECT_EQ(viewSelection(form), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DeleteFailing,
                         ::testing::Values(SelectedRow{"first", 0}, SelectedRow{"middle", 1},
                                           SelectedRow{"last", 3}),
                         RowName{});

// One word at a time: a click with Ctrl held chooses the other row in place of the first.
TEST_F(Buttons, ctrlClickOnAnotherRow_selectsOnlyThatRow) {
    dir.write("dict.txt", "а\r\nб\r\nв\r\n"_cp1251);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Button2->click();
    clickOnRow(0);
    clickOnRow(2, Qt::ControlModifier);
    EXPECT_EQ(form.ListBox1->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(viewSelection(form), 2);
    form.Button3->click();
    EXPECT_EQ(dir.read("dict.txt"), "а\r\nб\r\n"_cp1251);
}

TEST_F(Buttons, find_writesStepsAndSelectsTheWord) {
    dir.write("dict.txt", "в\r\nа\r\nб\r\n"_cp1251);
    form.Button2->click();
    form.Edit1->setText(QStringLiteral("в"));
    NextBox box;
    form.Button4->click();
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("2"));
    EXPECT_EQ(viewSelection(form), 2);
    EXPECT_FALSE(box.seen);
}

TEST_F(Buttons, findInLongList_scrollsTheFoundWordIntoView) {
    std::string words;
    for (int i = 0; i < 200; ++i) words += "слово"_cp1251 + std::to_string(1000 + i) + "\r\n";
    dir.write("dict.txt", words);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Button2->click();
    form.Edit1->setText(QStringLiteral("слово1190"));
    form.Button4->click();
    ASSERT_EQ(viewSelection(form), 190);
    const QRect place = form.ListBox1->visualRect(form.ListBox1->model()->index(190, 0));
    EXPECT_TRUE(form.ListBox1->viewport()->rect().contains(place));
}

// The steps are written before the warning opens, so they show while it is up.
TEST_F(Buttons, findAbsentWord_warnsWithTheStepsShown) {
    dir.write("dict.txt", "в\r\nа\r\nб\r\n"_cp1251);
    form.Button2->click();
    form.Edit1->setText(QStringLiteral("г"));
    QString stepsWhileOpen;
    NextBox box(Qt::Key_Return, [&] { stepsWhileOpen = form.Edit2->text(); });
    form.Button4->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->text, QStringLiteral("Слова нет в словаре"));
    EXPECT_EQ(stepsWhileOpen, QStringLiteral("2"));
    EXPECT_EQ(listedWords(form), QStringList({"а", "б", "в"}));
    EXPECT_EQ(viewSelection(form), std::nullopt);
}

struct ClosingKey {
    const char* name;
    Qt::Key key;
};

void PrintTo(const ClosingKey& row, std::ostream* out) { *out << row.name; }

class WarningBoxKey : public Buttons, public ::testing::WithParamInterface<ClosingKey> {};

TEST_P(WarningBoxKey, closesTheWarningBox) {
    NextBox box(GetParam().key);
    form.Button4->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->caption, QStringLiteral("Warning"));
    EXPECT_EQ(box.seen->icon, QMessageBox::Warning);
    EXPECT_EQ(box.seen->text, QStringLiteral("Слова нет в словаре"));
    EXPECT_EQ(box.seen->buttons, QStringList({"OK"}));
    EXPECT_TRUE(box.seen->applicationModal);
    EXPECT_LE(box.seen->offCentre, 1);
    EXPECT_TRUE(box.seen->closedByKey);
}

INSTANTIATE_TEST_SUITE_P(Buttons, WarningBoxKey,
                         ::testing::Values(ClosingKey{"Return", Qt::Key_Return},
                                           ClosingKey{"Enter", Qt::Key_Enter},
                                           ClosingKey{"Escape", Qt::Key_Escape}),
                         RowName{});

// A failing file step ends the command in the error box, and the window goes on working: the entry
// that Delete removed before the failure stays removed.
TEST_F(Buttons, failingCommand_showsTheErrorBoxAndGoesOn) {
    dir.write("dict.txt", "в\r\nа\r\nб\r\n"_cp1251);
    form.Button2->click();
    form.Edit1->setText(QStringLiteral("б"));
    form.Button4->click();
    std::filesystem::remove(dir.file("dict.txt"));
    NextBox box;
    form.Button3->click();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.seen->caption, QStringLiteral("window_tests"));
    EXPECT_EQ(box.seen->icon, QMessageBox::Critical);
    EXPECT_EQ(box.seen->text, QStringLiteral("File not found."));
    EXPECT_EQ(box.seen->buttons, QStringList({"OK"}));
    EXPECT_TRUE(box.seen->applicationModal);
    EXPECT_TRUE(box.seen->closedByKey);
    EXPECT_EQ(listedWords(form), QStringList({"а", "в"}));

    dir.write("dict.txt", "г\r\n"_cp1251);
    form.Button2->click();
    EXPECT_EQ(listedWords(form), QStringList({"а", "в", "г"}));
}

}  // namespace

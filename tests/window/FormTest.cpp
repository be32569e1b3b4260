#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "FormTesting.h"
#include "Unit1.h"

namespace {

struct Control {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;  // UTF-8; what a label, button or edit shows at start
    int tabOrder;      // -1 for a control that takes no focus
};

void PrintTo(const Control& control, std::ostream* out) { *out << control.name; }

class FormControl : public ::testing::TestWithParam<Control> {};

// The text of a control that shows one, as the user sees it.
QString shownText(const QWidget& widget) {
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) return combo->currentText();
    return widget.property("text").toString();
}

// The width that the control leaves for its text, inside its frame and margins.
int roomForText(const QWidget& widget) {
    if (qobject_cast<const QLabel*>(&widget)) return widget.width();
    // Buttons and edits keep a few pixels on each side for their frame and padding.
    return widget.width() - 8;
}

TEST_P(FormControl, isLaidOutAsDrawn) {
    const Control& expected = GetParam();
    TForm1 form;
    const auto* control = form.findChild<QWidget*>(QString::fromLatin1(expected.name));
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), expected.className);
    EXPECT_EQ(control->parentWidget(), &form);
    EXPECT_EQ(control->geometry(), expected.geometry);
    EXPECT_EQ(shownText(*control), QString::fromUtf8(expected.text));
    EXPECT_EQ(control->font().pixelSize(), 11);
    EXPECT_EQ(control->focusPolicy() == Qt::NoFocus, expected.tabOrder < 0);
}

TEST_P(FormControl, textFitsItsControl) {
    const Control& expected = GetParam();
    TForm1 form;
    const auto* control = form.findChild<QWidget*>(QString::fromLatin1(expected.name));
    ASSERT_NE(control, nullptr);
    const QFontMetrics metrics(control->font());
    EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(expected.text)), roomForText(*control));
    EXPECT_LE(metrics.height(), control->height());
}

INSTANTIATE_TEST_SUITE_P(
    Form1, FormControl,
    ::testing::Values(Control{"Label3", "QLabel", {0, 0, 95, 13}, "Выберите словарь", -1},
                      Control{"ComboBox1", "QComboBox", {0, 16, 217, 21}, "", 4},
                      Control{"Button2", "QPushButton", {0, 40, 217, 25}, "Открыть", 3},
                      Control{"Label1", "QLabel", {0, 72, 75, 13}, "Введите слово", -1},
                      Control{"Edit1", "QLineEdit", {0, 88, 217, 21}, "Новое_слово", 0},
                      Control{"Button1", "QPushButton", {0, 112, 217, 25}, "Добавить", 2},
                      Control{"Button4", "QPushButton", {0, 144, 217, 25}, "Найти", 6},
                      Control{"Label2", "QLabel", {0, 176, 108, 13}, "Число шагов поиска:", -1},
                      Control{"Edit2", "QLineEdit", {112, 176, 105, 21}, "", 7},
                      Control{"ListBox1", "QListView", {0, 200, 217, 281}, "", 1},
                      Control{"Button3", "QPushButton", {0, 488, 217, 25}, "Удалить", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Form1, tab_visitsControlsInTabOrder) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QList<QWidget*> expected = {form.Edit1,     form.ListBox1, form.Button1, form.Button2,
                                      form.ComboBox1, form.Button3,  form.Button4, form.Edit2};
    QList<QWidget*> visited;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        // The combo box's text field takes the focus on the combo box's behalf.
        while (focused && focused->parentWidget() != &form) focused = focused->parentWidget();
        visited << focused;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
}

TEST(Form1, start_focusesWordWithItsTextSelected) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
    EXPECT_EQ(form.Edit1->selectedText(), QStringLiteral("Новое_слово"));
    EXPECT_TRUE(form.ComboBox1->currentText().isEmpty());
    EXPECT_TRUE(form.Edit2->text().isEmpty());
    EXPECT_TRUE(listedWords(form).isEmpty());

    QTest::keyClicks(form.Edit1, QStringLiteral("cat"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("cat"));
}

TEST(Form1, window_hasItsCaptionPlaceAndFixedSize) {
    TForm1 form;
    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Тровелин"));
    EXPECT_EQ(form.pos(), QPoint(310, 141));
    EXPECT_EQ(form.size(), QSize(217, 513));
    form.resize(300, 600);
    EXPECT_EQ(form.size(), QSize(217, 513));
    form.resize(100, 100);
    EXPECT_EQ(form.size(), QSize(217, 513));
    EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("Liberation Sans"));
}

// The order in which the controls were made decides which one paints over which.
TEST(Form1, controls_areMadeInListingOrder) {
    TForm1 form;
    QStringList names;
    for (const QObject* child : form.children()) {
        if (child->isWidgetType()) names << child->objectName();
    }
    EXPECT_EQ(names, QStringList({"Label1", "Label3", "Label2", "Edit1", "ListBox1", "Button1", "Button2",
                                  "ComboBox1", "Button3", "Button4", "Edit2"}));
}

TEST(Form1, controls_haveTheirSettings) {
    TForm1 form;
    EXPECT_TRUE(form.ComboBox1->isEditable());
    EXPECT_EQ(form.ComboBox1->count(), 1);
    EXPECT_EQ(form.ComboBox1->itemText(0), QStringLiteral("dict"));
    EXPECT_EQ(form.ComboBox1->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(form.ListBox1->uniformItemSizes());
    EXPECT_FALSE(form.Edit1->isReadOnly());
    EXPECT_TRUE(form.Edit2->isReadOnly());
}

TEST(Form1, stepsField_cannotBeTyped) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Edit2->setFocus();
    QTest::keyClicks(form.Edit2, QStringLiteral("12"));
    EXPECT_TRUE(form.Edit2->text().isEmpty());
}

// A typed name outside the drop-down stays as typed: the combo box neither completes nor keeps it.
TEST(Form1, typedDictionaryName_staysAsTyped) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ComboBox1->setFocus();
    QTest::keyClicks(form.ComboBox1, QStringLiteral("D"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("D"));
    QTest::keyClick(form.ComboBox1, Qt::Key_Return);
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("D"));
    EXPECT_EQ(form.ComboBox1->count(), 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>

#include "FormTesting.h"
#include "window/FixedRowListView.h"
#include "window/Unit1.h"

using namespace Qt::StringLiterals;

namespace {

// The window as it first shows: what the user sees, reads and can type, not how the form describes it.
class Form1 : public ::testing::Test {
  protected:
    Form1() {
        form.show();
        // An active window, so that the focus and the keys go where the user's would.
        active = QTest::qWaitForWindowActive(&form);
    }

    TForm1 form;
    bool active = false;
};

TEST_F(Form1, texts_fitTheirControls) { EXPECT_EQ(textsThatDoNotFit(form), QStringList()); }

// No control hides part of another, or lies partly outside the fixed window.
TEST_F(Form1, controls_lieInsideTheWindowApart) {
    const QList<QWidget*> controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget& control = *controls[i];
        EXPECT_TRUE(form.rect().contains(control.geometry())) << control.objectName().toStdString();
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget& other = *controls[j];
            EXPECT_FALSE(control.geometry().intersects(other.geometry()))
                << control.objectName().toStdString() << " overlaps " << other.objectName().toStdString();
        }
    }
}

// The offscreen platform's screen is smaller than the place the window was laid out at takes for granted.
TEST_F(Form1, window_liesWhollyOnItsScreen) {
    EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry()));
}

TEST_F(Form1, window_keepsItsSize) {
    const QSize drawn = form.size();
    form.resize(drawn + QSize(100, 100));
    EXPECT_EQ(form.size(), drawn);
    form.resize(drawn / 2);
    EXPECT_EQ(form.size(), drawn);
}

// The controls that take the focus, by name, in tab order from the word, which Tab comes back to.
QStringList tabOrder() {
    return {u"Edit1"_s,   u"ListBox1"_s, u"Button1"_s, u"Button2"_s, u"ComboBox1"_s,
            u"Button3"_s, u"Button4"_s,  u"Edit2"_s,   u"Edit1"_s};
}

// The control that holds the focus before each of `presses` presses of `key` with `modifiers`, from
// the focus at start; the combo box's text field stands for the combo box, which it takes the focus for.
QStringList visitedBy(const TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers, qsizetype presses) {
    QStringList visited;
    for (qsizetype i = 0; i < presses; ++i) {
        QWidget* focused = QApplication::focusWidget();
        while (focused && focused->parentWidget() != &form) focused = focused->parentWidget();
        visited << (focused ? focused->objectName() : u"nothing"_s);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    return visited;
}

TEST_F(Form1, tab_visitsControlsInTabOrder) {
    ASSERT_TRUE(active);
    const QStringList expected = tabOrder();
    EXPECT_EQ(visitedBy(form, Qt::Key_Tab, Qt::NoModifier, expected.size()), expected);
}

// Shift+Tab goes the same way back, every control in turn, from the word to the steps field first.
TEST_F(Form1, backtab_visitsControlsInReverseTabOrder) {
    ASSERT_TRUE(active);
    QStringList expected = tabOrder();
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(visitedBy(form, Qt::Key_Backtab, Qt::ShiftModifier, expected.size()), expected);
}

// The focus chain is one ring through every control of the window, each link the same both ways.
// A widget whose neighbours still name it once it is gone is written to when they go, after it was
// freed: closing the window would then corrupt the heap.
TEST_F(Form1, focusChain_linksEveryControlOnceBothWays) {
    QList<QWidget*> controls;
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->window() == &form) controls << control;
    }
    QList<QWidget*> chained;
    QWidget* link = &form;
    do {
        EXPECT_EQ(link->nextInFocusChain()->previousInFocusChain(), link) << link->objectName().toStdString();
        link = link->nextInFocusChain();
        chained << link;
    } while (link != &form && chained.size() <= controls.size());
    chained.removeLast();
    EXPECT_EQ(chained.size(), controls.size());
    for (QWidget* control : std::as_const(controls)) {
        EXPECT_EQ(chained.count(control), 1)
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
}

TEST_F(Form1, start_focusesWordWithItsTextSelected) {
    ASSERT_TRUE(active);
    EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
    EXPECT_FALSE(form.Edit1->text().isEmpty());
    EXPECT_EQ(form.Edit1->selectedText(), form.Edit1->text());
    EXPECT_TRUE(form.ComboBox1->currentText().isEmpty());
    EXPECT_TRUE(form.Edit2->text().isEmpty());
    EXPECT_TRUE(listedWords(form).isEmpty());

    QTest::keyClicks(form.Edit1, QStringLiteral("cat"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("cat"));
}

// The word has no length limit: a paragraph pasted by mistake is all there, to be put right.
TEST_F(Form1, longPaste_isHeldWhole) {
    ASSERT_TRUE(active);
    const QString pasted(40'000, u'ж');
    QApplication::clipboard()->setText(pasted);
    QTest::keySequence(form.Edit1, QKeySequence::Paste);
    EXPECT_EQ(form.Edit1->text().size(), pasted.size());
    EXPECT_TRUE(form.Edit1->text() == pasted);
}

TEST_F(Form1, stepsField_cannotBeTyped) {
    ASSERT_TRUE(active);
    form.Edit2->setFocus();
    QTest::keyClicks(form.Edit2, QStringLiteral("12"));
    EXPECT_TRUE(form.Edit2->text().isEmpty());
}

// A typed name outside the drop-down stays as typed: the combo box neither completes nor keeps it.
TEST_F(Form1, typedDictionaryName_staysAsTyped) {
    ASSERT_TRUE(active);
    form.ComboBox1->setFocus();
    QTest::keyClicks(form.ComboBox1, QStringLiteral("D"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("D"));
    QTest::keyClick(form.ComboBox1, Qt::Key_Return);
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("D"));
    EXPECT_EQ(form.ComboBox1->count(), 1);
}

// The drop-down offers the one dictionary, and picking it puts its name in the text field.
TEST_F(Form1, dropDown_offersDictToPick) {
    ASSERT_TRUE(active);
    form.ComboBox1->showPopup();
    QAbstractItemView& offered = *form.ComboBox1->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(offered.window()));
    ASSERT_EQ(offered.model()->rowCount(), 1);
    const QModelIndex dict = offered.model()->index(0, 0);
    EXPECT_EQ(dict.data().toString(), QStringLiteral("dict"));

    QTest::mouseClick(offered.viewport(), Qt::LeftButton, {}, offered.visualRect(dict).center());
    EXPECT_FALSE(offered.window()->isVisible());
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("dict"));
    EXPECT_EQ(form.ComboBox1->lineEdit()->text(), QStringLiteral("dict"));
}

}  // namespace

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FormTesting.h"
#include "QStringPrinter.h"
#include "support/RowName.h"
#include "support/WordListContents.h"
#include "window/FixedRowListView.h"
#include "window/ShownWordList.h"
#include "window/WordListModel.h"

namespace {

constexpr int kRows = 100;
// As in the form: 21 whole rows of 13 pixels fit in the viewport, with a part of the 22nd.
constexpr int kItemHeight = 13;
constexpr int kWholeRowsShown = 21;

// The list view bound to a word list of kRows words, "w000" to "w099", as the window binds it, and
// shown at the form's size.
class FixedRowList : public ::testing::Test {
  protected:
    FixedRowList() {
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setItemHeight(kItemHeight);
        view.resize(217, 281);
        std::vector<std::string> words;
        words.reserve(kRows);
        for (int row = 0; row < kRows; ++row) words.push_back(word(row));
        list().merge(batchOf(words));
        view.show();
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }

    static std::string word(int row) {
        std::string number = std::to_string(row);
        return "w" + std::string(3 - number.size(), '0') + number;
    }

    WordList& list() { return shown.list(); }

    [[nodiscard]] std::optional<int> viewSelection() const { return ::viewSelection(view); }

    [[nodiscard]] QRect placeOf(int row) const { return view.visualRect(view.model()->index(row, 0)); }

    [[nodiscard]] bool wholeInSight(int row) const { return view.viewport()->rect().contains(placeOf(row)); }

    FixedRowListView view;
    ShownWordList shown{view};
};

struct KeyMove {
    const char* name;
    int from;
    Qt::Key key;
    int to;
};

void PrintTo(const KeyMove& move, std::ostream* out) { *out << move.name; }

class KeyMoves : public FixedRowList, public ::testing::WithParamInterface<KeyMove> {};

// The key moves the selection in the view and in the word list alike, and the row it lands on is in
// sight.
TEST_P(KeyMoves, selectTheRowTheyReachInTheListAndShowIt) {
    const KeyMove& move = GetParam();
    view.setFocus();
    list().select(static_cast<std::size_t>(move.from));
    QTest::keyClick(&view, move.key);
    EXPECT_EQ(list().selected(), static_cast<std::size_t>(move.to));
    EXPECT_EQ(viewSelection(), move.to);
    EXPECT_EQ(view.currentIndex().row(), move.to);
    EXPECT_TRUE(wholeInSight(move.to));
}

INSTANTIATE_TEST_SUITE_P(
    FixedRowList, KeyMoves,
    ::testing::Values(KeyMove{"down", 5, Qt::Key_Down, 6}, KeyMove{"up", 5, Qt::Key_Up, 4},
                      KeyMove{"upAtTheTop", 0, Qt::Key_Up, 0}, KeyMove{"downAtTheEnd", 99, Qt::Key_Down, 99},
                      KeyMove{"downPastTheLastRowInSight", 20, Qt::Key_Down, 21},
                      // A page keeps the row left in sight at its far edge.
                      KeyMove{"pageDown", 0, Qt::Key_PageDown, kWholeRowsShown - 1},
                      KeyMove{"pageDownNearTheEnd", 90, Qt::Key_PageDown, 99},
                      KeyMove{"pageUp", 50, Qt::Key_PageUp, 50 - (kWholeRowsShown - 1)},
                      KeyMove{"pageUpNearTheTop", 3, Qt::Key_PageUp, 0}, KeyMove{"home", 50, Qt::Key_Home, 0},
                      KeyMove{"end", 3, Qt::Key_End, 99}),
    RowName{});

// The row under the pointer counts from the first row in sight, not from the first row.
TEST_F(FixedRowList, clickOnScrolledList_selectsTheRowUnderThePointer) {
    view.verticalScrollBar()->setValue(40);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 2 * kItemHeight + 5));
    EXPECT_EQ(list().selected(), 42u);
    EXPECT_EQ(viewSelection(), 42);
}

TEST_F(FixedRowList, selectionFromTheList_scrollsTheRowIntoSight) {
    for (const int row : {99, 0, 60}) {
        list().select(static_cast<std::size_t>(row));
        EXPECT_EQ(viewSelection(), row);
        EXPECT_TRUE(wholeInSight(row)) << row;
    }
}

// The list holds the one selection: each choice changes it once, made in the list or in the view by
// a click, a Ctrl click on the selected row, a key or a screen reader, and the view shows it. A choice
// that the view shows is never handed back to the list as a second change.
TEST_F(FixedRowList, eachChoice_changesTheListsSelectionOnceAndShowsIt) {
    const auto* model = qobject_cast<const WordListModel*>(view.model());
    ASSERT_NE(model, nullptr);
    QSignalSpy changes(model, &WordListModel::listSelectionChanged);
    QAccessibleTableInterface* reader = QAccessible::queryAccessibleInterface(&view)->tableInterface();
    ASSERT_NE(reader, nullptr);
    const auto chosen = [&](const char* how, std::optional<int> row) {
        EXPECT_EQ(changes.count(), 1) << how;
        EXPECT_EQ(list().selected(), row ? std::optional(static_cast<std::size_t>(*row)) : std::nullopt)
            << how;
        EXPECT_EQ(viewSelection(), row) << how;
        changes.clear();
    };
    view.setFocus();
    list().select(5);
    chosen("in the list", 5);
    list().clearSelection();
    chosen("cleared in the list", std::nullopt);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, placeOf(7).center());
    chosen("by a click", 7);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, placeOf(7).center());
    chosen("by a Ctrl click on the selected row", std::nullopt);
    QTest::keyClick(&view, Qt::Key_Down);
    chosen("by a key", 8);
    EXPECT_TRUE(reader->selectRow(12));
    chosen("by a screen reader", 12);
    EXPECT_TRUE(reader->unselectRow(12));
    chosen("unselected by a screen reader", std::nullopt);
}

// The view must not hand the removed row's place to a neighbour: the word list decides, and after a
// removal nothing is selected.
TEST_F(FixedRowList, removingTheSelectedRow_leavesNoRowSelectedOrCurrent) {
    for (const int row : {0, 50, kRows - 3}) {
        view.setFocus();
        list().select(static_cast<std::size_t>(row));
        list().removeSelected();
        EXPECT_EQ(list().selected(), std::nullopt) << row;
        EXPECT_EQ(viewSelection(), std::nullopt) << row;
        EXPECT_FALSE(view.currentIndex().isValid()) << row;
    }
    EXPECT_EQ(list().count(), static_cast<std::size_t>(kRows - 3));
}

// The scrollbar counts rows: at its end the last row is the last one in sight.
TEST_F(FixedRowList, scrollbar_reachesTheLastRowAndFollowsTheListsLength) {
    const QScrollBar& bar = *view.verticalScrollBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.maximum(), kRows - kWholeRowsShown);
    list().select(kRows - 1);
    EXPECT_EQ(bar.value(), bar.maximum());

    list().clear();
    // The scroll area shows or hides its bar on a queued call after the rows are laid out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.isVisible(); }));
    EXPECT_EQ(bar.maximum(), 0);
    list().merge(batchOf({"a", "b", "c"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(placeOf(2), QRect(0, 2 * kItemHeight, view.viewport()->width(), kItemHeight));
}

// Whether `shown` is `colour`, give or take the style's shading of a selected row.
bool near(const QColor& shown, const QColor& colour) {
    return std::abs(shown.red() - colour.red()) <= 2 && std::abs(shown.green() - colour.green()) <= 2 &&
           std::abs(shown.blue() - colour.blue()) <= 2;
}

// The selected row is painted in the style's highlight colour, the others in the window colour.
TEST_F(FixedRowList, selectedRow_isPaintedInTheHighlightColour) {
    list().select(3);
    const QImage shown = view.viewport()->grab().toImage();
    const int x = view.viewport()->width() - 4;  // right of any text
    EXPECT_TRUE(
        near(shown.pixelColor(x, placeOf(3).center().y()), view.palette().color(QPalette::Highlight)));
    EXPECT_TRUE(near(shown.pixelColor(x, placeOf(4).center().y()), view.palette().color(QPalette::Base)));
}

// What a screen reader gets: a list with a row per word, the selected row named by its word, and the
// row count and selection through the table interface; a row it selects is selected in the list.
TEST_F(FixedRowList, screenReader_readsTheRowsAndTheSelectedOne) {
    list().select(7);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::List);
    EXPECT_EQ(shown->childCount(), kRows);
    QAccessibleTableInterface* table = shown->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), kRows);
    EXPECT_EQ(table->selectedRows(), QList<int>({7}));

    QAccessibleInterface* row = shown->child(7);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("w007"));
    EXPECT_TRUE(row->state().selected);
    EXPECT_FALSE(shown->child(8)->state().selected);
    EXPECT_EQ(row->parent(), shown);
    EXPECT_EQ(shown->indexOfChild(row), 7);
    EXPECT_EQ(row->tableCellInterface()->rowIndex(), 7);
    EXPECT_FALSE(row->rect().isEmpty());
    EXPECT_TRUE(shown->child(80)->rect().isEmpty());
    EXPECT_EQ(shown->child(kRows), nullptr);

    EXPECT_TRUE(table->selectRow(12));
    EXPECT_EQ(list().selected(), 12u);
    EXPECT_EQ(table->selectedCells(), QList<QAccessibleInterface*>({shown->child(12)}));

    // A row kept across a change reads what the list holds there now, or is gone.
    const QAccessible::Id kept = QAccessible::uniqueId(row);
    list().clear();
    list().merge(batchOf({"a", "b", "c"}));
    EXPECT_EQ(shown->childCount(), 3);
    const QAccessibleInterface* keptRow = QAccessible::accessibleInterface(kept);
    EXPECT_TRUE(keptRow == nullptr || !keptRow->isValid());
    EXPECT_EQ(shown->child(7), nullptr);
    EXPECT_EQ(shown->child(2)->text(QAccessible::Name), QStringLiteral("c"));
}

}  // namespace

/*
 * Turns row numbers into viewport pixels and back with one multiplication or division by the
 * shared row height, counting from the vertical scrollbar's value, which is the number of the top
 * row. Painting, hit testing, scrolling and selection by rectangle rest on those two numbers, so
 * no position is stored per row. A change of rows or of row height only schedules a delayed
 * layout, and that layout reaches updateGeometries, which gives the scrollbar its new range.
 * Changes of the current row and of the selection go through the base class first and are then
 * announced to screen readers.
 */
#include "window/FixedRowListView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "window/FixedRowListAccessible.h"

namespace {

// A pixel offset as the int that Qt's geometry takes: rows far out of sight are only ever compared
// with the viewport, so pinning them well outside it changes nothing that is drawn.
int pixels(qint64 offset) { return static_cast<int>(std::clamp<qint64>(offset, INT_MIN / 2, INT_MAX / 2)); }

}  // namespace

// The height is kept at 1 or more here and in setItemHeight because the row arithmetic divides by
// it; a font reporting zero height would otherwise stop the program.
FixedRowListView::FixedRowListView(QWidget* parent)
    : QAbstractItemView(parent), itemHeight_(std::max(1, fontMetrics().height())) {
    installFixedRowListAccessibility();
    setEditTriggers(NoEditTriggers);
    // The delegate elides a word wider than the list, so there is nothing to scroll sideways to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FixedRowListView::setItemHeight(int height) {
    itemHeight_ = std::max(1, height);
    scheduleDelayedItemsLayout();
}

int FixedRowListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int FixedRowListView::firstShownRow() const { return verticalScrollBar()->value(); }

// A 100-pixel viewport with 30-pixel rows gives 3. One shorter than a row still gives 1, so the
// page step is never zero.
int FixedRowListView::wholeRowsShown() const { return std::max(1, viewport()->height() / itemHeight_); }

// Needs a model: callers check for one, or have a row count above zero, before they come here.
QModelIndex FixedRowListView::rowIndex(int row) const { return model()->index(row, 0, rootIndex()); }

// With row 5 on top and 20-pixel rows, the band 10 to 50 gives rows 5 to 7. Only the last row is
// clipped to the row count, so a band below the final row, or an empty list, comes out with first
// > last.
std::pair<int, int> FixedRowListView::rowsCrossing(int top, int bottom) const {
    // Division rounds toward zero, so without this test a band ending at -5 would count as
    // touching the top row.
    if (bottom < 0) return {0, -1};
    const qint64 first = firstShownRow() + qint64{std::max(0, top)} / itemHeight_;
    const qint64 last = firstShownRow() + qint64{bottom} / itemHeight_;
    return {static_cast<int>(std::min<qint64>(first, INT_MAX)),
            static_cast<int>(std::min<qint64>(last, rowCount() - 1))};
}

QRect FixedRowListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0) {
        return {};
    }
    // Rows above the top one get a negative offset: row 3 with row 5 on top and 20-pixel rows lies
    // at -40. The product is taken in 64 bits because a far row times its height can pass the int
    // range.
    const qint64 top = (qint64{index.row()} - firstShownRow()) * itemHeight_;
    return {0, pixels(top), viewport()->width(), itemHeight_};
}

void FixedRowListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model()) return;
    // The scrollbar clamps its value to its range, so a pending layout has to widen that range
    // before a newly added row can be reached.
    executeDelayedItemsLayout();
    const int row = index.row();
    const int shown = wholeRowsShown();
    const int first = firstShownRow();
    int top = first;
    switch (hint) {
        case EnsureVisible:
            if (row < first) {
                top = row;
            } else if (row >= first + shown) {
                // With rows 3 to 7 in sight and row 12 wanted, the top becomes 12 - 5 + 1 = 8,
                // which shows rows 8 to 12.
                top = row - shown + 1;
            }
            break;
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - shown + 1;
            break;
        case PositionAtCenter:
            top = row - shown / 2;
            break;
    }
    // A top outside the range is left to the scrollbar to clamp: row 1 put at the bottom of 5 asks
    // for -3 and gets 0.
    verticalScrollBar()->setValue(top);
}

QModelIndex FixedRowListView::indexAt(const QPoint& point) const {
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return {};
    const qint64 row = firstShownRow() + qint64{point.y()} / itemHeight_;
    // The comparison is made in 64 bits before the cast, so a point below the last row yields an
    // invalid index.
    return row < rowCount() ? rowIndex(static_cast<int>(row)) : QModelIndex();
}

QModelIndex FixedRowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) {
    const int rows = rowCount();
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return rowIndex(0);
    // A page keeps the row it leaves in sight, at the page's far edge.
    const int page = std::max(1, wholeRowsShown() - 1);
    qint64 row = current.row();
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row -= 1;
            break;
        case MoveDown:
        case MoveNext:
            row += 1;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    // Row 95 of 100 moved down a page of 9 asks for row 104 and stops at 99; Left and Right return
    // the current row.
    return rowIndex(static_cast<int>(std::clamp<qint64>(row, 0, rows - 1)));
}

int FixedRowListView::horizontalOffset() const { return 0; }

int FixedRowListView::verticalOffset() const { return pixels(qint64{firstShownRow()} * itemHeight_); }

bool FixedRowListView::isIndexHidden(const QModelIndex& /*index*/) const { return false; }

void FixedRowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model()) return;
    const QRect band = rect.normalized();
    QItemSelection rows;
    if (band.right() >= 0 && band.left() < viewport()->width()) {
        const auto [first, last] = rowsCrossing(band.top(), band.bottom());
        if (first <= last) rows.select(rowIndex(first), rowIndex(last));
    }
    // An empty selection is passed on too, so that a command that clears first still clears when
    // the rectangle meets no row.
    selectionModel()->select(rows, command);
}

QRegion FixedRowListView::visualRegionForSelection(const QItemSelection& selection) const {
    const auto [firstShown, lastShown] = rowsCrossing(0, viewport()->height() - 1);
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0) continue;
        // Clipping to the rows in sight keeps a range of millions of rows down to one rectangle of
        // viewport size.
        const int first = std::max(range.top(), firstShown);
        const int last = std::min(range.bottom(), lastShown);
        if (first <= last) region += visualRect(rowIndex(first)).united(visualRect(rowIndex(last)));
    }
    return region;
}

void FixedRowListView::updateGeometries() {
    const int shown = wholeRowsShown();
    QScrollBar& bar = *verticalScrollBar();
    bar.setSingleStep(1);
    bar.setPageStep(shown);
    // With 100 rows and 8 fitting whole, the highest value is 92, which puts row 99 last in sight.
    bar.setRange(0, std::max(0, rowCount() - shown));
    QAbstractItemView::updateGeometries();
}

void FixedRowListView::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    QStyleOptionViewItem shared;
    initViewItemOption(&shared);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const auto [first, last] = rowsCrossing(event->rect().top(), event->rect().bottom());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        // A fresh copy for each row keeps the selected and focus flags of one row from carrying
        // over to the next.
        QStyleOptionViewItem option = shared;
        option.rect = visualRect(index);
        if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        if (focused && index == current) option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// The deltas are in rows, so shifting the drawn pixels by them would move the picture the wrong
// distance; repainting costs only the rows in sight.
void FixedRowListView::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

void FixedRowListView::rowsInserted(const QModelIndex& parent, int first, int last) {
    QAbstractItemView::rowsInserted(parent, first, last);
    scheduleDelayedItemsLayout();
}

void FixedRowListView::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    const QModelIndex current = currentIndex();
    // Left current, the row would hand its place to a neighbour, which single selection selects.
    if (current.isValid() && current.parent() == parent && current.row() >= first && current.row() <= last) {
        selectionModel()->clearCurrentIndex();
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, first, last);
    // The rows are still in the model at this point, so the layout has to wait: a range computed
    // now would count them.
    scheduleDelayedItemsLayout();
}

void FixedRowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus()) announceRow(QAccessible::Focus, current);
}

void FixedRowListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    for (const QModelIndex& index : deselected.indexes()) announceRow(QAccessible::SelectionRemove, index);
    for (const QModelIndex& index : selected.indexes()) announceRow(QAccessible::SelectionAdd, index);
}

void FixedRowListView::announceRow(QAccessible::Event what, const QModelIndex& index) {
    // The row may lie past the end by the time its change is reported, and such a row is not
    // announced.
    if (!QAccessible::isActive() || !index.isValid() || index.row() >= rowCount()) return;
    QAccessibleEvent event(this, what);
    event.setChild(index.row());
    QAccessible::updateAccessibility(&event);
}

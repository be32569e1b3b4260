#pragma once

#include <QAbstractItemView>
#include <QAccessible>
#include <utility>

// A one-column list whose rows all have one height, so that where a row sits is arithmetic: nothing
// is laid out or kept per row, and ten million rows cost what ten do to show. It scrolls by whole
// rows with a vertical scrollbar, paints only the rows in sight through the item delegate, in the
// style's colours, and moves its current row with the arrows, Page Up/Down, Home and End. Removing
// the current row leaves no row current, so that a removal never selects a row nobody chose.
// Screen readers see it as a list of its rows (see FixedRowListAccessible.h).
class FixedRowListView final : public QAbstractItemView {
    Q_OBJECT
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

  public:
    explicit FixedRowListView(QWidget* parent = nullptr);

    // Every row's height in pixels, at least 1; at first the font's line height.
    [[nodiscard]] int itemHeight() const { return itemHeight_; }
    void setItemHeight(int height);

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    // Scrolls so that the row is in sight; the rows in sight first are made to follow any change to
    // the model that has not been laid out yet, so a row just listed can be scrolled to at once.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] int horizontalOffset() const override;
    [[nodiscard]] int verticalOffset() const override;
    [[nodiscard]] bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    // The scrollbars count rows, not pixels.
    void scrollContentsBy(int dx, int dy) override;

  protected slots:
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

  private:
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] int firstShownRow() const;
    // Rows that fit whole in the viewport; at least 1.
    [[nodiscard]] int wholeRowsShown() const;
    [[nodiscard]] QModelIndex rowIndex(int row) const;
    // The rows that the viewport's band from `top` to `bottom` pixels crosses, clipped to the rows
    // there are; first > last when it crosses none.
    [[nodiscard]] std::pair<int, int> rowsCrossing(int top, int bottom) const;
    // Tells a screen reader that `index`'s row became `what` (focused, selected, unselected).
    void announceRow(QAccessible::Event what, const QModelIndex& index);

    int itemHeight_;
};

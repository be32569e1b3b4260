/*
 * Presents a FixedRowListView to screen readers both as a list with one child per row and as a
 * table of one column. Qt calls the factory when it needs an interface for a view, and the
 * resulting ListAccessible makes a RowAccessible when a reader first asks for that row. The rows
 * are registered with Qt and remembered by id, so repeated requests get the same object. A row
 * stores only the view and its number and asks the model anew for each answer; a reported model
 * change discards the remembered rows.
 */
#include "window/FixedRowListAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>

#include "window/FixedRowListView.h"

namespace {

// One row of the list, by its number: a reader that keeps it across a change to the list reads
// whatever the list now holds there.
class RowAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    RowAccessible(FixedRowListView& view, int row) : view_(&view), row_(row) {}

    // False once the view is destroyed or its model gives no index for this number, as for a row
    // past the end of a list that shrank.
    [[nodiscard]] bool isValid() const override { return view_ && index().isValid(); }
    // A row has no QObject behind it, so Qt can know it only through the id that
    // ListAccessible::child registers.
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override {
        return view_ ? view_->window()->windowHandle() : nullptr;
    }
    // Leads back through Qt to the view's own interface, which table() gives as well.
    [[nodiscard]] QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        // An invalid index yields an empty QVariant, so a row that is gone reads as an empty name.
        return kind == QAccessible::Name ? index().data().toString() : QString();
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }

    // In screen coordinates, clipped to the visible part: a row 20 pixels high that starts 5 above
    // the viewport is given as its lower 15. A row scrolled out of view gives an empty rectangle,
    // which state() reports as offscreen.
    [[nodiscard]] QRect rect() const override {
        if (!isValid()) return {};
        const QRect place = view_->visualRect(index()).intersected(view_->viewport()->rect());
        if (place.isEmpty()) return {};
        return {view_->viewport()->mapToGlobal(place.topLeft()), place.size()};
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        // The current row counts as focused only while the view itself has the keyboard focus.
        state.focused = view_->hasFocus() && view_->currentIndex() == index();
        state.offscreen = rect().isEmpty();
        state.disabled = !view_->isEnabled();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast has to come before the conversion to void*: the cell interface is the second
        // base, and its address differs from that of the whole object.
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    [[nodiscard]] bool isSelected() const override {
        // isValid() goes first, as it rules out a missing view before the view is used.
        return isValid() && view_->selectionModel()->isSelected(index());
    }
    [[nodiscard]] QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    [[nodiscard]] QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    [[nodiscard]] int columnIndex() const override { return 0; }
    [[nodiscard]] int rowIndex() const override { return row_; }
    [[nodiscard]] int columnExtent() const override { return 1; }
    [[nodiscard]] int rowExtent() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* table() const override { return parent(); }

    // Lets ListAccessible::indexOfChild tell its own rows from those of another list.
    [[nodiscard]] const FixedRowListView* view() const { return view_.data(); }

  private:
    // Made for each question and not stored, since a QModelIndex is not meant to outlive a change
    // to the model.
    [[nodiscard]] QModelIndex index() const {
        if (!view_ || !view_->model()) return {};
        return view_->model()->index(row_, 0, view_->rootIndex());
    }

    // Turns null when the view is destroyed, which the methods above test before they use it.
    QPointer<FixedRowListView> view_;
    int row_;
};

// The view's own interface. Child numbers and table rows are the same numbers, so the table's
// cells are simply the children.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit ListAccessible(FixedRowListView& view) : QAccessibleWidget(&view, QAccessible::List) {}
    // Takes the rows out of Qt's registry, which would otherwise keep them after the list is gone.
    ~ListAccessible() override { forgetRows(); }
    // A copy would hold the same ids and delete the same rows a second time.
    ListAccessible(const ListAccessible&) = delete;
    ListAccessible& operator=(const ListAccessible&) = delete;

    [[nodiscard]] int childCount() const override { return rowCount(); }

    // Gives null outside 0 to rowCount() - 1; cellAt, childAt, focusChild and selectedCells get
    // their rows here too.
    [[nodiscard]] QAccessibleInterface* child(int row) const override {
        if (row < 0 || row >= rowCount()) return nullptr;
        if (const auto known = rows_.constFind(row); known != rows_.constEnd()) {
            return QAccessible::accessibleInterface(*known);
        }
        auto* made = new RowAccessible(view(), row);
        // Registering hands the row to Qt, so from here on it may be deleted only through its id,
        // as forgetRows does.
        rows_.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // Gives -1 for null, for an interface of another type and for a row of another view.
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row && row->view() == &view() ? row->rowIndex() : -1;
    }

    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
        // The reader gives screen coordinates, while indexAt expects those of the viewport.
        const QModelIndex index = view().indexAt(view().viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    [[nodiscard]] QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view().currentIndex();
        return view().hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        // The base class answers for the other interfaces.
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QAccessibleInterface* caption() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* summary() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? child(row) : nullptr;
    }
    [[nodiscard]] QString columnDescription(int /*column*/) const override { return {}; }
    [[nodiscard]] QString rowDescription(int /*row*/) const override { return {}; }
    [[nodiscard]] int columnCount() const override { return 1; }
    // Asks the model each time, so the bounds checks in child and selectRow follow the list's
    // present length; without a model the list has no rows.
    [[nodiscard]] int rowCount() const override {
        return view().model() ? view().model()->rowCount(view().rootIndex()) : 0;
    }

    [[nodiscard]] QList<int> selectedRows() const override {
        QList<int> rows;
        if (!view().selectionModel()) return rows;
        for (const QModelIndex& index : view().selectionModel()->selectedRows()) rows << index.row();
        return rows;
    }
    [[nodiscard]] int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    [[nodiscard]] int selectedCellCount() const override { return selectedRowCount(); }
    [[nodiscard]] QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows()) cells << child(row);
        return cells;
    }
    [[nodiscard]] bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    // Selection is reported by row alone, so no column ever counts as selected.
    [[nodiscard]] QList<int> selectedColumns() const override { return {}; }
    [[nodiscard]] int selectedColumnCount() const override { return 0; }
    [[nodiscard]] bool isColumnSelected(int /*column*/) const override { return false; }

    // A reader selects as the user would by clicking: the row becomes current and the only one
    // selected, so the view tells the word list.
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount() || view().selectionMode() == QAbstractItemView::NoSelection) {
            return false;
        }
        view().selectionModel()->setCurrentIndex(view().model()->index(row, 0, view().rootIndex()),
                                                 QItemSelectionModel::ClearAndSelect);
        return true;
    }
    bool unselectRow(int row) override {
        // Also turns away numbers outside the list, since selectedRows() cannot contain them.
        if (!isRowSelected(row)) return false;
        // Drops the selection but leaves the current row where it is.
        view().selectionModel()->clearSelection();
        return true;
    }
    bool selectColumn(int /*column*/) override { return false; }
    bool unselectColumn(int /*column*/) override { return false; }

    // Rows are numbered afresh by any change, so a reader is handed new ones.
    void modelChange(QAccessibleTableModelChangeEvent* /*event*/) override { forgetRows(); }

  private:
    // The constructor takes nothing but a FixedRowListView, so the cast holds.
    [[nodiscard]] FixedRowListView& view() const { return *static_cast<FixedRowListView*>(widget()); }

    // Deletes the row objects themselves, so a pointer obtained from child() must not be used
    // after this. It is const like child(), which fills the same mutable table.
    void forgetRows() const {
        for (const QAccessible::Id id : std::as_const(rows_)) QAccessible::deleteAccessibleInterface(id);
        rows_.clear();
    }

    // The rows a reader has asked for, by row number; Qt's registry owns them until forgotten.
    mutable QHash<int, QAccessible::Id> rows_;
};

// Qt tries the factories with the object's class name, then with those of its base classes. For a
// subclass of the view the cast succeeds at once, but the name matches only when Qt reaches
// FixedRowListView, which leaves a factory for the subclass its turn first. Null tells Qt to go on
// looking.
QAccessibleInterface* accessibleFixedRowList(const QString& className, QObject* object) {
    auto* view = qobject_cast<FixedRowListView*>(object);
    if (!view || className != QLatin1StringView(FixedRowListView::staticMetaObject.className()))
        return nullptr;
    return new ListAccessible(*view);
}

}  // namespace

// Has to run before a reader first asks about a view, because Qt keeps the interface it made for
// an object. Further calls do nothing: the static's initializer runs once.
void installFixedRowListAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFixedRowList);
        return true;
    }();
    // Uses the variable, which exists only for its initializer, so that compilers do not warn
    // about it.
    static_cast<void>(installed);
}

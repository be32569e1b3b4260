#include "window/WordListSelection.h"

#include <optional>

#include "list/WordList.h"
#include "window/WordListModel.h"

WordListSelection::WordListSelection(WordListModel& model, WordList& list)
    : QItemSelectionModel(&model), list_(list) {
    connect(&model, &WordListModel::listSelectionChanged, this, &WordListSelection::show);
}

void WordListSelection::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
    // The row that the request leaves selected, worked out as the base class would for a selection
    // of one row at most; -1 for none, as an invalid index has. A view that selects single rows asks
    // to clear, to select, or to deselect (a Ctrl click on the selected row), never to toggle.
    const std::optional<std::size_t> selected = list_.selected();
    const int shown = selected ? static_cast<int>(*selected) : -1;
    int row = command.testFlag(Clear) ? -1 : shown;
    for (const QModelIndex& index : selection.indexes()) {
        if (!index.isValid()) continue;
        if (command.testFlag(Select)) {
            row = index.row();
        } else if (command.testFlag(Deselect) && row == index.row()) {
            row = -1;
        }
    }
    if (row == shown) return;
    if (row < 0) {
        list_.clearSelection();
    } else {
        list_.select(static_cast<std::size_t>(row));
    }
}

// The base class's own steps, called by name: the overridden select() would hand the change back to
// the list.
void WordListSelection::show(const QModelIndex& selected) {
    if (selected.isValid()) {
        QItemSelectionModel::select(QItemSelection(selected, selected), ClearAndSelect);
        QItemSelectionModel::setCurrentIndex(selected, NoUpdate);
    } else {
        QItemSelectionModel::select(QItemSelection(), Clear);
    }
}

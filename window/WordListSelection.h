#pragma once

#include <QItemSelectionModel>

class WordList;
class WordListModel;

// ListBox1's selection is the word list's own, and this only shows it. What the view asks for, from
// a click, a key or a screen reader, is made the list's selection instead; the list's change comes
// back through the model and is shown here. So the list holds the one selection, and nothing shown
// is ever handed back to it.
class WordListSelection final : public QItemSelectionModel {
    Q_OBJECT

  public:
    // Shows the selection of `list`, whose rows `model` gives; both must outlive this.
    WordListSelection(WordListModel& model, WordList& list);

    // Every request of the view comes here, the one for a single index included.
    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

  private:
    void show(const QModelIndex& selected);

    WordList& list_;
};

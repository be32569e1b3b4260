#include "window/ShownWordList.h"

#include <QItemSelectionModel>

#include "window/FixedRowListView.h"

ShownWordList::ShownWordList(FixedRowListView& view) : view_(view) {
    view_.setModel(&model_);
    // Made after the view took the model, so that the view hears of a removal first: it lets go of a
    // removed current row, which the selection model would otherwise move to a neighbour. The view's
    // own selection model goes.
    selection_ = std::make_unique<WordListSelection>(model_, list_);
    QItemSelectionModel* const made = view_.selectionModel();
    view_.setSelectionModel(selection_.get());
    delete made;
    // The model is the context, so the connection ends with it rather than with the view.
    QObject::connect(&model_, &WordListModel::listSelectionChanged, &model_,
                     [this](const QModelIndex& selected) {
                         if (selected.isValid()) view_.scrollTo(selected);
                     });
}

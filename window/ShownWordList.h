#pragma once

#include <memory>

#include "list/WordList.h"
#include "window/WordListModel.h"
#include "window/WordListSelection.h"

class FixedRowListView;

// The word list that the list view shows, with what shows it: the model that adapts the list to the
// view, and the selection model through which the list alone holds the selection (see
// WordListSelection), scrolled into sight whenever the list selects a row. A click, a key or a screen
// reader in the view selects in the list. The view selects nothing of its own when rows go, so a
// removal leaves no selection. The view must outlive this object.
class ShownWordList {
  public:
    explicit ShownWordList(FixedRowListView& view);

    [[nodiscard]] WordList& list() { return list_; }

  private:
    FixedRowListView& view_;
    WordList list_;
    WordListModel model_{list_};
    // Made once the view follows the model; see the constructor.
    std::unique_ptr<WordListSelection> selection_;
};

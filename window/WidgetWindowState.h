#pragma once

#include <QModelIndex>

#include "ProgressDialog.h"
#include "WindowState.h"
#include "WordList.h"
#include "WordListModel.h"

class FixedRowListView;
class QComboBox;
class QLineEdit;

// The window state on the real controls: the dictionary name is the combo box's text, the word the
// word edit's text in Windows-1251, the steps field the read-only edit, and the word list is shown
// by the list view. The list's selection and the view's follow each other both ways: a click in the
// view selects in the list, and a selection made by a command shows in the view, scrolled into
// sight. Each side echoes the other once at most, as a side that already shows a selection does not
// report it again. The list is the authority; the view selects nothing of its own when rows go, so a
// removal leaves both with no selection. A warning takes the progress dialog down first. The
// controls and the progress dialog must outlive this object.
class WidgetWindowState final : public WindowState {
  public:
    WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps, FixedRowListView& words,
                      ProgressDialog& progress);

    [[nodiscard]] std::string dictionaryName() const override;
    [[nodiscard]] std::optional<std::string> word() const override;
    void setSteps(std::string_view text) override;
    [[nodiscard]] WordList& wordList() override { return list_; }
    void showWarning(std::string_view text) override;
    [[nodiscard]] CommandProgress& progress() override { return progress_; }

  private:
    void showListSelection(const QModelIndex& selected);
    void takeViewSelection();

    QComboBox& dictionaryName_;
    QLineEdit& word_;
    QLineEdit& steps_;
    FixedRowListView& words_;
    ProgressDialog& progress_;
    WordList list_;
    WordListModel model_{list_};
};

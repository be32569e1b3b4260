#pragma once

#include <memory>

#include "commands/WindowState.h"
#include "list/WordList.h"
#include "window/ProgressDialog.h"
#include "window/WordListModel.h"
#include "window/WordListSelection.h"

class FixedRowListView;
class QComboBox;
class QLineEdit;

// The window state on the real controls: the dictionary name is the combo box's text, the word the
// word edit's text in Windows-1251, the steps field the read-only edit, and the word list is shown
// by the list view. The list alone holds the selection: the view shows it (see WordListSelection),
// scrolled into sight whenever the list selects a row, and a click, a key or a screen reader in the
// view selects in the list. The view selects nothing of its own when rows go, so a removal leaves no
// selection. A warning takes the progress dialog down first. The controls and the progress dialog
// must outlive this object.
class WidgetWindowState final : public WindowState {
  public:
    WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps, FixedRowListView& words,
                      ProgressDialog& progress);

    [[nodiscard]] std::string dictionaryName() const override;
    [[nodiscard]] std::optional<std::string> word() const override;
    void setSteps(std::string_view text) override;
    [[nodiscard]] WordList& wordList() override { return list_; }
    [[nodiscard]] ListOrigin& listOrigin() override { return origin_; }
    void showWarning(std::string_view text) override;
    [[nodiscard]] CommandProgress& progress() override { return progress_; }

  private:
    QComboBox& dictionaryName_;
    QLineEdit& word_;
    QLineEdit& steps_;
    FixedRowListView& words_;
    ProgressDialog& progress_;
    WordList list_;
    ListOrigin origin_;
    WordListModel model_{list_};
    // Made once the view follows the model; see the constructor.
    std::unique_ptr<WordListSelection> selection_;
};

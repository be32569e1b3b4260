#pragma once

#include "commands/ListOrigin.h"
#include "commands/WindowState.h"
#include "list/WordList.h"
#include "window/ProgressDialog.h"

class QComboBox;
class QLineEdit;

// The window state on the real controls: the dictionary name is the combo box's text, the word the
// word edit's text in Windows-1251, the steps field the read-only edit, and the word list the one
// that the list view shows (see ShownWordList), with the record of the file it came from that the
// commands keep. A warning takes the progress dialog down first. The controls, the list and the
// progress dialog must outlive this object.
class WidgetWindowState final : public WindowState {
  public:
    WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps, WordList& words,
                      ProgressDialog& progress);

    [[nodiscard]] std::string dictionaryName() const override;
    [[nodiscard]] std::optional<std::string> word() const override;
    void setSteps(std::string_view text) override;
    [[nodiscard]] WordList& wordList() override { return words_; }
    [[nodiscard]] ListOrigin& listOrigin() override { return origin_; }
    void showWarning(std::string_view text) override;
    [[nodiscard]] CommandProgress& progress() override { return progress_; }

  private:
    QComboBox& dictionaryName_;
    QLineEdit& word_;
    QLineEdit& steps_;
    WordList& words_;
    ProgressDialog& progress_;
    ListOrigin origin_;
};

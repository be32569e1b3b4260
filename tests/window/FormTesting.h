#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "QStringPrinter.h"
#include "window/Unit1.h"

// One of the form's buttons, for tables of cases: the member of TForm1 that holds it.
using FormButton = QPushButton* TForm1::*;

// The words that ListBox1 shows, top to bottom, as the view gets them from its model.
[[nodiscard]] QStringList listedWords(const TForm1& form);

// The row selected in `view`, if any.
[[nodiscard]] std::optional<int> viewSelection(const QAbstractItemView& view);

// The row selected in ListBox1's view, if any.
[[nodiscard]] std::optional<int> viewSelection(const TForm1& form);

// Each text that a direct child of `window` shows and that does not fit where the control draws it,
// as "name: text": a label's or button's text, an edit's text, a combo box's text and every item of
// its drop-down. Measured in each control's own font, inside the frame and margins its style gives it.
[[nodiscard]] QStringList textsThatDoNotFit(const QWidget& window);

// A modal message box as it was while it was open.
struct SeenBox {
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QStringList buttons;
    bool applicationModal = false;
    // How far the box's centre was from the screen's, in pixels along either axis.
    int offCentre = 0;
    // Whether the key closed it; the watcher closes a box that stays open, so no test hangs on it.
    bool closedByKey = false;
};

// Waits, from a timer, for the progress dialog of the running command to come up, then runs `whileUp`
// on it once: what a user does while it is up. The timer stops with the watcher.
class NextProgressDialog {
  public:
    explicit NextProgressDialog(std::function<void(QDialog&)> whileUp);

  private:
    std::function<void(QDialog&)> whileUp_;
    QTimer timer_;
};

// Waits, from a timer, for the next modal message box: records it, runs `whileOpen`, then presses
// `key` on it. A box that never shows leaves `seen` empty, and the timer stops with the watcher.
class NextBox {
  public:
    explicit NextBox(Qt::Key key = Qt::Key_Return, std::function<void()> whileOpen = {});
    ~NextBox();
    NextBox(const NextBox&) = delete;
    NextBox& operator=(const NextBox&) = delete;

    std::optional<SeenBox> seen;

  private:
    void look();
    void stopWaiting();

    Qt::Key key_;
    std::function<void()> whileOpen_;
    QTimer timer_;
    bool waiting_ = true;
};

// From here on, a modal message box that no NextBox waits for fails the running test with its text
// and is closed, so that a test meets an unexpected box as a failure instead of waiting on it.
void failOnUnexpectedBoxes();

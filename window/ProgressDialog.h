#pragma once

#include <QElapsedTimer>
#include <memory>
#include <string>

#include "commands/CommandProgress.h"

class ProgressWindow;
class QWidget;

// The progress of the window's commands. Once a command has run for half a second, a dialog modal to
// the whole application appears over the window: the file's name, how many of its bytes are done (or
// that another program holds the file and the command waits for it), and a Cancel button that Esc
// presses too. Until then no event is processed, so nothing can run
// inside a short command, and telling costs one clock reading per block. While the dialog is up, the
// command returns to the event loop for a moment 25 times a second, between two blocks, and then no
// control but the dialog's takes input.
class ProgressDialog final : public CommandProgress {
  public:
    // The dialog is made on its first showing, over `window`, which must outlive this object.
    explicit ProgressDialog(QWidget& window);
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // A command begins: its half second starts now, and it may be stopped.
    void start();

    // Takes the dialog down, when the command ends or before a box that waits for the user; should the
    // command go on, its next half second starts at its next block.
    void hide();

    void advance(std::string_view fileName, std::uint64_t done, std::uint64_t expected) override;
    // Shows the file read last, with how many of its words are in order.
    void sorting(std::uint64_t done, std::uint64_t words) override;
    void waitingForFile(std::string_view fileName, const std::optional<LockHolder>& holder) override;
    void endCancelling() override;

  private:
    // Draws what `show` shows once the command has run half a second, afresh at most once a refresh
    // after that, and stops the command when the user asked.
    template <typename Show>
    void report(const Show& show);
    template <typename Show>
    void refresh(const Show& show);

    QWidget& window_;
    std::unique_ptr<ProgressWindow> dialog_;
    QElapsedTimer clock_;
    // The file told of last, which the words being sorted came from.
    std::string fileName_;
    bool cancellable_ = true;
    bool cancelled_ = false;
};

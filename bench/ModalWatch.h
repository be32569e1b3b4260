#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <optional>

// Watches every window the application shows while a command runs, and tells the two modal ones
// apart: the progress dialog, which a long command shows and which is no failure, and a message box,
// which is. A box is closed as soon as it shows, since no user is there to press OK, and its text is
// kept for the report.
class ModalWatch final : public QObject {
  public:
    // Watches the running application until destroyed, or until the application ends.
    ModalWatch();
    ~ModalWatch() override;
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // A command begins: forgets what showed before, and times the dialog from now.
    void arm();

    // The milliseconds from arm() to the progress dialog's first showing, if it showed.
    [[nodiscard]] std::optional<qint64> dialogShownAfterMs() const { return dialogShownAfterMs_; }
    // The text of the first message box since arm(), if one showed.
    [[nodiscard]] const std::optional<QString>& boxText() const { return boxText_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QElapsedTimer clock_;
    std::optional<qint64> dialogShownAfterMs_;
    std::optional<QString> boxText_;
};

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QDialog;

// The progress dialog as the user sees it while a long command runs: every time it is drawn, with the
// step of the command it shows then, and a click on its Cancel at a chosen moment, as a user's click
// would come: taken when the command next lets the window answer.
class DialogPaints final : public QObject {
  public:
    // What the dialog shows the command doing: reading the file's bytes, filling the list's entries
    // or sorting them (the first and second half of the words put in order).
    enum class Step { Read, Fill, Sort };

    struct Paint {
        qint64 afterMs;
        Step step;
    };

    // Watches the running application until destroyed, timing from now.
    DialogPaints();
    ~DialogPaints() override;
    DialogPaints(const DialogPaints&) = delete;
    DialogPaints& operator=(const DialogPaints&) = delete;

    // Clicks the dialog's Cancel as it is drawn half way through `step` by its bar, which is the moment
    // the window answers then: reading as it is first drawn showing it, as the read may be over soon
    // after the dialog shows; filling as the bar passes a quarter, sorting as it passes three quarters.
    // By the bar and not by the time: how long each step takes moves from one run to the next.
    void cancelHalfWayThrough(Step step);

    [[nodiscard]] const std::vector<Paint>& paints() const { return paints_; }
    // When the dialog was taken down, if it was.
    [[nodiscard]] std::optional<qint64> hiddenAfterMs() const { return hiddenAfterMs_; }
    // When Cancel was clicked, and the step the dialog showed then; none when no dialog was up.
    [[nodiscard]] std::optional<qint64> cancelledAfterMs() const { return cancelledAfterMs_; }
    [[nodiscard]] std::optional<Step> cancelledIn() const { return cancelledIn_; }

    // The longest time the dialog went without being drawn, from its first drawing to its taking
    // down; none when it never showed.
    [[nodiscard]] std::optional<qint64> longestGapMs() const;

    [[nodiscard]] static QString nameOf(Step step);
    [[nodiscard]] static std::optional<Step> stepNamed(const QString& name);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    [[nodiscard]] static std::optional<Step> stepShownBy(const QDialog& dialog);
    [[nodiscard]] static bool halfWayThrough(const QDialog& dialog, Step step);
    void clickCancel();

    QElapsedTimer clock_;
    std::optional<Step> cancelStep_;
    QDialog* dialog_ = nullptr;
    std::vector<Paint> paints_;
    std::optional<qint64> hiddenAfterMs_;
    std::optional<qint64> cancelledAfterMs_;
    std::optional<Step> cancelledIn_;
};

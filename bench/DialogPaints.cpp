/*
 * Follows a progress dialog through an event filter on the whole application, which must therefore
 * exist before construction. A Show selects the dialog, paints inside it are stored with their
 * time and the step read from its label and bar, and a Hide stores the end. A paint that finds the
 * requested step half done also clicks Cancel. All times count from construction.
 */
#include "DialogPaints.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

DialogPaints::DialogPaints() {
    QCoreApplication::instance()->installEventFilter(this);
    clock_.start();
}

// The application may already be gone, in which case there is no filter left to remove.
DialogPaints::~DialogPaints() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void DialogPaints::cancelHalfWayThrough(Step step) { cancelStep_ = step; }

std::optional<DialogPaints::Step> DialogPaints::stepNamed(const QString& name) {
    for (const auto step : {Step::Read, Step::Fill, Step::Sort}) {
        if (nameOf(step) == name) return step;
    }
    return std::nullopt;
}

QString DialogPaints::nameOf(Step step) {
    switch (step) {
        case Step::Read:
            return QStringLiteral("read");
        case Step::Fill:
            return QStringLiteral("fill");
        case Step::Sort:
            break;
    }
    return QStringLiteral("sort");
}

// The dialog says "N из M байт" while the file is read, and "Упорядочено N из M слов" once its words
// are put in order, the entries filled in the first half of its bar and sorted in the second.
std::optional<DialogPaints::Step> DialogPaints::stepShownBy(const QDialog& dialog) {
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("байт"))) return Step::Read;
        if (label->text().startsWith(QStringLiteral("Упорядочено"))) {
            const QProgressBar* bar = dialog.findChild<QProgressBar*>();
            // With a maximum of 100, 49 is still Fill and 50 is Sort; without a bar the step
            // counts as Sort.
            return bar && 2 * bar->value() < bar->maximum() ? Step::Fill : Step::Sort;
        }
    }
    return std::nullopt;
}

bool DialogPaints::halfWayThrough(const QDialog& dialog, Step step) {
    if (step == Step::Read) return true;
    const QProgressBar* bar = dialog.findChild<QProgressBar*>();
    if (!bar) return false;
    const qint64 quarters = step == Step::Fill ? 1 : 3;
    // Multiplying in 64 bits avoids rounding and overflow: with a maximum of 200, Fill is half
    // done from 50 and Sort from 150.
    return 4 * static_cast<qint64>(bar->value()) >= quarters * bar->maximum();
}

void DialogPaints::clickCancel() {
    if (!dialog_ || !dialog_->isVisible()) return;
    for (QPushButton* button : dialog_->findChildren<QPushButton*>()) {
        if (button->text() != QStringLiteral("Отмена") || !button->isVisible()) continue;
        // Time and step are stored before the click, whose handlers may change or hide the dialog.
        // The stored time also stops later paints from clicking again.
        cancelledAfterMs_ = clock_.elapsed();
        cancelledIn_ = stepShownBy(*dialog_);
        button->click();
        return;
    }
}

// Paints at 100, 180 and 400 with a hide at 450 give gaps of 80, 220 and 50, so 220. One paint
// without a hide gives 0.
std::optional<qint64> DialogPaints::longestGapMs() const {
    if (paints_.empty()) return std::nullopt;
    qint64 longest = 0;
    for (std::size_t i = 1; i < paints_.size(); ++i)
        longest = std::max(longest, paints_[i].afterMs - paints_[i - 1].afterMs);
    if (hiddenAfterMs_) longest = std::max(longest, *hiddenAfterMs_ - paints_.back().afterMs);
    return longest;
}

bool DialogPaints::eventFilter(QObject* watched, QEvent* event) {
    auto* const widget = qobject_cast<QWidget*>(watched);
    if (!widget) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show) {
        auto* const dialog = qobject_cast<QDialog*>(widget);
        // A message box is a QDialog too, and must not replace the dialog being followed.
        if (dialog && !qobject_cast<QMessageBox*>(dialog)) dialog_ = dialog;
    } else if (event->type() == QEvent::Hide && widget == dialog_) {
        hiddenAfterMs_ = clock_.elapsed();
    } else if (event->type() == QEvent::Paint && dialog_ && widget->window() == dialog_) {
        const auto step = stepShownBy(*dialog_);
        if (!step) return QObject::eventFilter(watched, event);
        paints_.push_back({clock_.elapsed(), *step});
        // Without a requested step cancelStep_ is empty and never equals the step found, so
        // nothing is clicked.
        if (step == cancelStep_ && !cancelledAfterMs_ && halfWayThrough(*dialog_, *step)) clickCancel();
    }
    return QObject::eventFilter(watched, event);
}

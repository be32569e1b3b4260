#include "window/ProgressDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace {

// Long enough that a command the user hardly waits for never flashes a dialog.
constexpr qint64 kShowAfterMs = 500;

// Once the dialog is up, it is drawn afresh and answers the user this often, not at every block: a
// block of a file that is mostly skipped takes less time than drawing the dialog.
constexpr qint64 kRefreshMs = 40;

// The bar's steps: a file's size does not fit the bar's int range.
constexpr int kBarSteps = 1000;

QString countText(std::uint64_t bytes) {
    return QLocale(QLocale::Russian).toString(static_cast<qulonglong>(bytes));
}

}  // namespace

// The dialog itself: Esc and the title bar's close button press Cancel while it is offered, and do
// nothing once it is withdrawn.
class ProgressWindow final : public QDialog {
  public:
    ProgressWindow(QWidget& window, std::function<void()> cancel) : QDialog(&window) {
        setWindowTitle(QCoreApplication::applicationName());
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(320);
        auto* layout = new QVBoxLayout(this);
        fileName_ = new QLabel(this);
        done_ = new QLabel(this);
        bar_ = new QProgressBar(this);
        bar_->setTextVisible(false);
        auto* buttons = new QDialogButtonBox(this);
        cancel_ = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        layout->addWidget(fileName_);
        layout->addWidget(done_);
        layout->addWidget(bar_);
        layout->addWidget(buttons);
        connect(cancel_, &QPushButton::clicked, this, std::move(cancel));
    }

    void showProgress(std::string_view fileName, std::uint64_t done, std::uint64_t expected) {
        showFileName(fileName);
        // A file that gives more than its size said (or said nothing) has no known end to show.
        if (expected > 0 && done <= expected) {
            done_->setText(QStringLiteral("%1 из %2 байт").arg(countText(done), countText(expected)));
            bar_->setRange(0, kBarSteps);
            bar_->setValue(static_cast<int>(done * kBarSteps / expected));
        } else {
            done_->setText(QStringLiteral("%1 байт").arg(countText(done)));
            bar_->setRange(0, 0);
        }
        if (!isVisible()) QDialog::show();
    }

    void showSorting(std::string_view fileName, std::uint64_t done, std::uint64_t words) {
        showFileName(fileName);
        done_->setText(QStringLiteral("Упорядочено %1 из %2 слов").arg(countText(done), countText(words)));
        bar_->setRange(0, kBarSteps);
        bar_->setValue(words == 0 ? kBarSteps : static_cast<int>(done * kBarSteps / words));
        if (!isVisible()) QDialog::show();
    }

    void showWaiting(std::string_view fileName, const std::optional<LockHolder>& holder) {
        showFileName(fileName);
        done_->setText(holder
                           ? QStringLiteral("Файл занят программой на компьютере %1 (процесс %2), ожидание…")
                                 .arg(QString::fromStdString(holder->host))
                                 .arg(holder->process)
                           : QStringLiteral("Файл занят другой программой, ожидание…"));
        bar_->setRange(0, 0);
        if (!isVisible()) QDialog::show();
    }

    void offerCancel(bool offered) { cancel_->setVisible(offered); }

    void reject() override {
        if (!cancel_->isHidden()) cancel_->click();
    }

  private:
    void showFileName(std::string_view fileName) {
        fileName_->setText(QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())));
    }

    QLabel* fileName_;
    QLabel* done_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

ProgressDialog::ProgressDialog(QWidget& window) : window_(window) {}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::start() {
    hide();
    cancellable_ = true;
    cancelled_ = false;
    clock_.start();
}

void ProgressDialog::hide() {
    if (dialog_) dialog_->hide();
    clock_.invalidate();
}

void ProgressDialog::advance(std::string_view fileName, std::uint64_t done, std::uint64_t expected) {
    fileName_.assign(fileName);
    report([&] { dialog_->showProgress(fileName, done, expected); });
}

void ProgressDialog::sorting(std::uint64_t done, std::uint64_t words) {
    report([&] { dialog_->showSorting(fileName_, done, words); });
}

void ProgressDialog::waitingForFile(std::string_view fileName, const std::optional<LockHolder>& holder) {
    report([&] { dialog_->showWaiting(fileName, holder); });
}

template <typename Show>
void ProgressDialog::report(const Show& show) {
    if (!dialog_ || !dialog_->isVisible()) {
        if (!clock_.isValid()) clock_.start();
        if (clock_.elapsed() < kShowAfterMs) return;
        if (!dialog_) dialog_ = std::make_unique<ProgressWindow>(window_, [this] { cancelled_ = true; });
        dialog_->offerCancel(cancellable_);
        refresh(show);
    } else if (clock_.elapsed() >= kRefreshMs) {
        refresh(show);
    }
    if (cancelled_ && cancellable_) throw CommandCancelled();
}

template <typename Show>
void ProgressDialog::refresh(const Show& show) {
    // Once the dialog is up, the clock times the refreshes.
    clock_.start();
    show();
    QCoreApplication::processEvents();
}

void ProgressDialog::endCancelling() {
    cancellable_ = false;
    if (dialog_) dialog_->offerCancel(false);
}

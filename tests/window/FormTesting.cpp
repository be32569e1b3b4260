#include "FormTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <utility>

#include "window/FixedRowListView.h"

QStringList listedWords(const TForm1& form) {
    const QAbstractItemModel& model = *form.ListBox1->model();
    QStringList words;
    for (int row = 0; row < model.rowCount(); ++row) words << model.index(row, 0).data().toString();
    return words;
}

std::optional<int> viewSelection(const QAbstractItemView& view) {
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front().row();
}

std::optional<int> viewSelection(const TForm1& form) { return viewSelection(*form.ListBox1); }

namespace {

// Where an edit draws its text: inside its frame, its text margins, and the two pixels that the
// edit keeps on each side.
QRect editTextRoom(const QLineEdit& edit) {
    QStyleOptionFrame frame;
    frame.initFrom(&edit);
    // initFrom() leaves the line width unset, and the style insets the contents by it; a frameless
    // edit must lose nothing.
    frame.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit) : 0;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &edit);
    constexpr int kEditMargin = 2;
    return contents.marginsRemoved(edit.textMargins()).adjusted(kEditMargin, 0, -kEditMargin, 0);
}

QRect buttonTextRoom(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // A style may keep extra space for the default indicator around such a button, which narrows
    // the room for its text.
    if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

struct ShownTexts {
    QRect room;
    QStringList texts;
};

// A control that this does not know how to measure gets no room, so that any text it shows counts as
// one that does not fit.
ShownTexts shownTexts(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return {label->contentsRect(), {label->text()}};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        return {buttonTextRoom(*button), {button->text()}};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return {editTextRoom(*edit), {edit->text()}};
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        QStringList texts{combo->currentText()};
        for (int item = 0; item < combo->count(); ++item) texts << combo->itemText(item);
        // An editable combo box shows its text, and the item chosen, in its own edit.
        const QLineEdit* edit = combo->lineEdit();
        // Without an edit the room is a null rectangle of zero size, so every text of the combo
        // box is reported.
        return {edit ? editTextRoom(*edit) : QRect(), texts};
    }
    return {};
}

}  // namespace

QStringList textsThatDoNotFit(const QWidget& window) {
    QStringList misfits;
    // Direct children only, so a combo box's inner edit is measured once, as part of the combo
    // box.
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto [room, texts] = shownTexts(*control);
        const QFontMetrics metrics = control->fontMetrics();
        for (const QString& text : texts) {
            // Text exactly as large as its room fits: in 95 pixels, 95 pass and 97 do not. The
            // height counts even for an empty text.
            if (metrics.horizontalAdvance(text) > room.width() || metrics.height() > room.height()) {
                misfits << control->objectName() + QStringLiteral(": ") + text;
            }
        }
    }
    return misfits;
}

NextProgressDialog::NextProgressDialog(std::function<void(QDialog&)> whileUp) : whileUp_(std::move(whileUp)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Another modal widget, or none yet, leaves the timer running for another look 10 ms
        // later.
        if (!dialog || !dialog->findChild<QProgressBar*>()) return;
        // Stopped before the callback, which may run an event loop in which the timer would fire
        // again and call it twice.
        timer_.stop();
        whileUp_(*dialog);
    });
    timer_.start();
}

namespace {

// How many NextBox watchers wait for a box now.
int waitingForBoxes = 0;

// Fails the test on a message box that shows while no watcher waits for one, and closes it once its
// own event loop runs.
class UnexpectedBoxes final : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::Show && box && box->isModal() && waitingForBoxes == 0) {
            ADD_FAILURE() << "an unexpected box: " << box->text().toStdString();
            // Queued by name: the box's own event loop is not running yet.
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

void failOnUnexpectedBoxes() { qApp->installEventFilter(new UnexpectedBoxes(qApp)); }

NextBox::NextBox(Qt::Key key, std::function<void()> whileOpen) : key_(key), whileOpen_(std::move(whileOpen)) {
    ++waitingForBoxes;
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
}

NextBox::~NextBox() { stopWaiting(); }

void NextBox::stopWaiting() {
    if (std::exchange(waiting_, false)) --waitingForBoxes;
}

void NextBox::look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer_.stop();
    stopWaiting();
    SeenBox shown;
    shown.caption = box->windowTitle();
    shown.icon = box->icon();
    shown.text = box->text();
    for (const QAbstractButton* button : box->buttons()) shown.buttons << button->text().remove(u'&');
    shown.applicationModal = box->windowModality() == Qt::ApplicationModal;
    const QPoint offset = box->frameGeometry().center() - box->screen()->availableGeometry().center();
    shown.offCentre = std::max(std::abs(offset.x()), std::abs(offset.y()));
    if (whileOpen_) whileOpen_();
    QTest::keyClick(box, key_);
    shown.closedByKey = !box->isVisible();
    if (!shown.closedByKey) box->done(QMessageBox::Ok);
    seen = shown;
}

#include "FormTesting.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>

QStringList listedWords(const TForm1& form) {
    const QAbstractItemModel& model = *form.ListBox1->model();
    QStringList words;
    for (int row = 0; row < model.rowCount(); ++row) words << model.index(row, 0).data().toString();
    return words;
}

std::optional<int> viewSelection(const TForm1& form) {
    const QModelIndexList rows = form.ListBox1->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.front().row();
}

NextBox::NextBox(Qt::Key key, std::function<void()> whileOpen) : key_(key), whileOpen_(std::move(whileOpen)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
}

void NextBox::look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer_.stop();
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

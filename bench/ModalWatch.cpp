#include "ModalWatch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>

ModalWatch::ModalWatch() {
    QCoreApplication::instance()->installEventFilter(this);
    clock_.start();
}

ModalWatch::~ModalWatch() {
    // A watch may outlive the application, as a benchmark's static one does.
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void ModalWatch::arm() {
    dialogShownAfterMs_.reset();
    boxText_.reset();
    clock_.start();
}

bool ModalWatch::eventFilter(QObject* watched, QEvent* event) {
    // A window's Show comes as it is shown, inside the command that shows it, so no poll can miss a
    // dialog that is up for a moment only.
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            if (!boxText_) boxText_ = box->text();
            // Closed from the box's own event loop, once it runs, as its Esc would close it.
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        } else if (qobject_cast<QDialog*>(watched) && !dialogShownAfterMs_) {
            dialogShownAfterMs_ = clock_.elapsed();
        }
    }
    return QObject::eventFilter(watched, event);
}

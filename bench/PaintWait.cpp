/*
 * Runs Qt's event loop on behalf of straight-line code, until a widget is painted or a set time
 * has passed.
 */
#include "PaintWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace {

class PaintWatch final : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Set before the widget handles the event, but processEvents returns only after that
        // handling, so the waiting loop sees the flag once the painting is done.
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool waitForPaint(QWidget& widget) {
    PaintWatch watch;
    widget.installEventFilter(&watch);
    const QDeadlineTimer deadline(10'000);
    while (!watch.painted && !deadline.hasExpired()) {
        // No waiting for events: a paint that is due must not wait for the poll to wake.
        QCoreApplication::processEvents();
    }
    widget.removeEventFilter(&watch);
    return watch.painted;
}

void letEventsRun(int milliseconds) {
    QEventLoop loop;
    QTimer pause;
    pause.setSingleShot(true);
    QObject::connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timeout is delivered only inside exec, so even a zero pause cannot quit the loop too
    // early.
    pause.start(milliseconds);
    loop.exec();
}

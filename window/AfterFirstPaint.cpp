#include "window/AfterFirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <utility>

namespace {

// Watches the widget it belongs to until its first paint, then posts itself the task, which runs once
// that paint and the rest that the window's first paint brings are done; it goes with the widget.
class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& widget, std::function<void()> task) : QObject(&widget), task_(std::move(task)) {
        widget.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return QObject::eventFilter(watched, event);
    }

    void customEvent(QEvent* event) override {
        if (event->type() == QEvent::User && task_) std::exchange(task_, nullptr)();
    }

  private:
    std::function<void()> task_;
};

}  // namespace

void afterFirstPaint(QWidget& widget, std::function<void()> task) {
    new FirstPaintWatch(widget, std::move(task));
}

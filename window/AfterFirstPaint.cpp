#include "AfterFirstPaint.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <utility>

namespace {

// Watches the widget it belongs to until its first paint, then queues the task behind that paint and
// goes with the widget.
class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& widget, std::function<void()> task) : QObject(&widget), task_(std::move(task)) {
        widget.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && task_) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, std::exchange(task_, nullptr), Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> task_;
};

}  // namespace

void afterFirstPaint(QWidget& widget, std::function<void()> task) {
    new FirstPaintWatch(widget, std::move(task));
}

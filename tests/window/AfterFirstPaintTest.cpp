/*
 * Checks when a task given to afterFirstPaint runs, by counting the paint events that reach a real
 * widget through an event filter.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include "window/AfterFirstPaint.h"

namespace {

class PaintCount final : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so that the widget still paints.
        return false;
    }
};

// The task waits for the widget's first paint, runs once that paint is done, and never again.
TEST(AfterFirstPaint, runsOnceTheWidgetHasPainted_andOnce) {
    QWidget widget;
    PaintCount count;
    widget.installEventFilter(&count);
    int runs = 0;
    // Stays -1 unless the task runs, which 0 paints could not tell apart.
    int paintsBeforeRun = -1;
    afterFirstPaint(widget, [&] {
        ++runs;
        paintsBeforeRun = count.paints;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before the widget was shown";
    widget.show();
    QTRY_COMPARE(runs, 1);
    EXPECT_GE(paintsBeforeRun, 1) << "ran before the first paint";
    // Forces another paint, which would run the task again if it were still waiting for one.
    widget.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

}  // namespace

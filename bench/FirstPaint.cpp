// Starts Qt with the program's window, a bare one, or one that shows a single label, and ends the
// process as soon as that window has painted: timed as whole processes, they give the window's own
// share of start-up, and the label what any text costs to start (Qt's font set-up).
//
// Usage: first_paint form|bare|label

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "PaintWait.h"
#include "window/ApplicationSetUp.h"
#include "window/Unit1.h"

int main(int argc, char* argv[]) {
    const std::string_view kind = argc == 2 ? argv[1] : "";
    if (kind != "form" && kind != "bare" && kind != "label") {
        std::fputs("usage: first_paint form|bare|label\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    if (kind == "form") {
        // As the program starts, which opens its text conversions once the window has painted.
        setUpApplication();
        window = std::make_unique<TForm1>();
    } else if (kind == "label") {
        window = std::make_unique<QLabel>(QStringLiteral("Hello"));
    } else {
        window = std::make_unique<QWidget>();
    }
    window->show();
    const bool painted = waitForPaint(*window);
    // Start-up ends here; tearing the window down is no part of it.
    std::_Exit(painted ? 0 : 1);
}

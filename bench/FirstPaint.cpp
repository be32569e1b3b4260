// Starts Qt with either the program's window or a bare one and ends the process as soon as that
// window has painted: timed as a whole process, the two give the window's own share of start-up.
//
// Usage: first_paint form|bare

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ApplicationTitle.h"
#include "PaintWait.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
    const bool form = argc == 2 && std::strcmp(argv[1], "form") == 0;
    if (!form && !(argc == 2 && std::strcmp(argv[1], "bare") == 0)) {
        std::fputs("usage: first_paint form|bare\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::unique_ptr<QWidget> window;
    if (form) {
        // As the program starts.
        QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
        window = std::make_unique<TForm1>();
    } else {
        window = std::make_unique<QWidget>();
    }
    window->show();
    const bool painted = waitForPaint(*window);
    // Start-up ends here; tearing the window down is no part of it.
    std::_Exit(painted ? 0 : 1);
}

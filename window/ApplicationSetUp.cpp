#include "window/ApplicationSetUp.h"

#include <QApplication>
#include <QIcon>

#include "window/ApplicationTitle.h"
#include "window/Cp1251.h"
#include "window/WindowFont.h"

void setUpApplication() {
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    // The desktop matches the windows to the menu entry trovelin.desktop by this name, and the title bar
    // and the task switcher show the icon that the entry names, as installed in the icon theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("trovelin"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("trovelin")));
    // The boxes speak in the window's font. Qt also lays each new line edit's text out in the
    // application's font before the line edit's own, so with another font here, start-up would load
    // a second face for that alone.
    QApplication::setFont(windowFont());
}

std::optional<std::string> openConversions() { return openCp1251Conversions(iconv_open); }

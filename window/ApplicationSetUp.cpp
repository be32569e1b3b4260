#include "window/ApplicationSetUp.h"

#include <langinfo.h>

#include <QApplication>
#include <QIcon>
#include <clocale>
#include <cstring>

#include "window/ApplicationTitle.h"
#include "window/Cp1251.h"
#include "window/WindowFont.h"

namespace {

// Qt hands the X libraries the window's title in UTF-8 whatever the locale, and they read it in the
// locale's own encoding for the older title property (WM_NAME) that window lists and tools show. In
// the C locale, as after a minimal install or in a container with no LANG, "Тровелин" would arrive
// there as sixteen Latin-1 letters. Qt has set the locale from the environment by now.
void readTextAsUtf8() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

void setUpApplication() {
    readTextAsUtf8();
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    // The desktop matches the windows to the menu entry trovelin.desktop by this name, and shows the
    // menu's icon from the icon theme.
    QGuiApplication::setDesktopFileName(QStringLiteral("trovelin"));
    // The boxes speak in the window's font. Qt also lays each new line edit's text out in the
    // application's font before the line edit's own, so with another font here, start-up would load
    // a second face for that alone.
    QApplication::setFont(windowFont());
}

void giveWindowsTheIcon() {
    // The title bar's icon comes with the program, so that every start shows it: from the build tree,
    // where no icon theme holds it, and installed, where Qt's theme lookup finds no size of it once
    // the theme's icon cache is current. It is the theme's 48 px one: Qt gives the X server none as
    // large as the 256 px one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/trovelin-48.png")));
}

std::optional<std::string> openConversions() { return openCp1251Conversions(iconv_open); }

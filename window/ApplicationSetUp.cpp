#include "ApplicationSetUp.h"

#include <QApplication>

#include "ApplicationTitle.h"
#include "Cp1251.h"
#include "WindowFont.h"

std::optional<std::string> setUpApplication() {
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    // The boxes speak in the window's font. Qt also lays each new line edit's text out in the
    // application's font before the line edit's own, so with another font here, start-up would load
    // a second face for that alone.
    QApplication::setFont(windowFont());
    return openCp1251Conversions(iconv_open);
}

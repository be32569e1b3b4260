#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "ApplicationTitle.h"
#include "Cp1251.h"

// The window tests need an application object, on a platform that needs no display. It is set here,
// not in the environment of the test command, because test discovery runs this binary too.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    // As the program starts; the tests of a missing converter open their own in its place.
    if (const auto failure = openCp1251Conversions(iconv_open)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}

#include "WindowTestRun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "ApplicationTitle.h"
#include "Cp1251.h"

int runWindowTests(int argc, char* argv[]) {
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

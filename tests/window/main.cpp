#include <gtest/gtest.h>

#include <QApplication>

#include "ApplicationTitle.h"

// The window tests need an application object, on a platform that needs no display. It is set here,
// not in the environment of the test command, because test discovery runs this binary too.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    return RUN_ALL_TESTS();
}

#include "WindowTestRun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "FormTesting.h"
#include "window/ApplicationSetUp.h"

int runWindowTests(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // As the program starts; the tests of a missing converter open their own in its place.
    setUpApplication();
    if (const auto failure = openConversions()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    failOnUnexpectedBoxes();
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "ApplicationTitle.h"
#include "Cp1251.h"
#include "TempDir.h"

// The window tests of fonts, run with a font set that holds only the DejaVu faces, as on a system
// without Liberation Sans. Fontconfig reads its configuration once, when Qt first asks for a font,
// so the configuration is written and named before the application object exists; it keeps the
// system's rules, by which a missing face falls back to the sans face at hand.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    const TempDir fontSet;
    fontSet.write("fonts.conf",
                  "<?xml version=\"1.0\"?>\n"
                  "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                  "<fontconfig>\n"
                  "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                  "  <cachedir>" +
                      fontSet.file("cache") +
                      "</cachedir>\n"
                      "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                      "</fontconfig>\n");
    qputenv("FONTCONFIG_FILE", fontSet.file("fonts.conf").c_str());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    if (const auto failure = openCp1251Conversions(iconv_open)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}

#include <cstdlib>

#include "WindowTestRun.h"
#include "support/TempDir.h"

// The window tests of fonts, run with a font set that holds only the DejaVu faces, as on a system
// without Liberation Sans. Fontconfig reads its configuration once, when Qt first asks for a font,
// so the configuration is written and named before the application object exists; it keeps the
// system's rules, by which a missing face falls back to the sans face at hand.
int main(int argc, char* argv[]) {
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
    setenv("FONTCONFIG_FILE", fontSet.file("fonts.conf").c_str(), 1);
    return runWindowTests(argc, argv);
}

#include <QApplication>
#include <optional>
#include <string>

#include "window/AfterFirstPaint.h"
#include "window/ApplicationSetUp.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    setUpApplication();
    TForm1 Form1;
    Form1.show();
    // The window stays usable without the conversions, so the user learns why its letters are
    // missing with the window already behind the box.
    afterFirstPaint(Form1, [] {
        if (const std::optional<std::string> failure = openConversions()) showErrorBox(*failure);
    });
    // Closing the window, the only way to end the program, ends the loop with 0.
    return QApplication::exec();
}

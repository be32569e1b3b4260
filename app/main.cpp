#include <QApplication>
#include <array>
#include <optional>
#include <string>

#include "window/AfterFirstPaint.h"
#include "window/ApplicationSetUp.h"
#include "window/FixedRowListView.h"
#include "window/ListFirstPaint.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

int main(int /*argc*/, char* argv[]) {
    // The program takes no arguments, so Qt is given none: its own options (-title, -geometry,
    // -style, -reverse and the like) would otherwise change the window's caption, place and look.
    int qtArgumentCount = 1;
    std::array<char*, 2> qtArguments{argv[0], nullptr};
    QApplication application(qtArgumentCount, qtArguments.data());
    setUpApplication();
    TForm1 Form1;
    Form1.show();
    // The window stays usable without the conversions, so the user learns why its letters are
    // missing with the window already behind the box.
    afterFirstPaint(Form1, [&Form1] {
        giveWindowsTheIcon();
        readyListForItsFirstPaint(*Form1.ListBox1);
        if (const std::optional<std::string> failure = openConversions()) showErrorBox(*failure);
    });
    // Closing the window, the only way to end the program, ends the loop with 0.
    return QApplication::exec();
}

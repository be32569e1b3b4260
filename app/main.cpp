#include <QApplication>

#include "ApplicationTitle.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle(QApplication::applicationFilePath()));
    TForm1 Form1;
    Form1.show();
    // Closing the window, the only way to end the program, ends the loop with 0.
    return QApplication::exec();
}

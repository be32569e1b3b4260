// One machine's user at the real window, driven line by line from standard input, from the folder
// where the process runs:
//   fresh         closes the window and shows a new one, as a program just started
//   name NAME     types NAME as the dictionary
//   open          clicks Открыть
//   select WORD   clicks the row that shows WORD
//   add WORD      types WORD and clicks Добавить
//   delete        clicks Удалить
//   rows          tells how many rows the list shows
// Each command answers one line: "ok", or "box TEXT" with each message box's text that showed (closed
// as soon as it showed), "+dialog" where the progress dialog showed; "rows N"; "missing" for a select
// of a word that the list does not show.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "window/ApplicationSetUp.h"
#include "window/FixedRowListView.h"
#include "window/Unit1.h"

namespace {

class Watch final : public QObject {
  public:
    Watch() { QCoreApplication::instance()->installEventFilter(this); }
    QStringList boxes;
    bool dialog = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                boxes << box->text();
                QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
            } else if (qobject_cast<QDialog*>(watched)) {
                dialog = true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void answer(Watch& watch) {
    std::string line = watch.boxes.isEmpty() ? "ok" : "box " + watch.boxes.join(" | ").toStdString();
    if (watch.dialog) line += " +dialog";
    std::cout << line << std::endl;
    watch.boxes.clear();
    watch.dialog = false;
}

// A window as a program just started shows it, listing nothing; ends the process where it never
// showed.
std::unique_ptr<TForm1> shownWindow() {
    auto window = std::make_unique<TForm1>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::cout << "failure the window did not show" << std::endl;
        std::exit(1);
    }
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    setUpApplication();
    Watch watch;
    std::unique_ptr<TForm1> made = shownWindow();
    if (const auto failure = openConversions()) {
        std::cout << "failure " << *failure << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const std::string command = line.substr(0, line.find(' '));
        const QString argument =
            QString::fromUtf8(line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1));
        TForm1& window = *made;
        if (command == "fresh") {
            made.reset();
            made = shownWindow();
            std::cout << "ok" << std::endl;
        } else if (command == "name") {
            window.ComboBox1->setCurrentText(argument);
            std::cout << "ok" << std::endl;
        } else if (command == "open") {
            window.Button2->click();
            answer(watch);
        } else if (command == "select") {
            QAbstractItemModel* model = window.ListBox1->model();
            int found = -1;
            for (int row = 0; row < model->rowCount() && found < 0; ++row) {
                if (model->data(model->index(row, 0)).toString() == argument) found = row;
            }
            if (found < 0) {
                std::cout << "missing" << std::endl;
                continue;
            }
            const QModelIndex index = model->index(found, 0);
            window.ListBox1->scrollTo(index);
            QTest::mouseClick(window.ListBox1->viewport(), Qt::LeftButton, {},
                              window.ListBox1->visualRect(index).center());
            std::cout << "ok" << std::endl;
        } else if (command == "add") {
            window.Edit1->setText(argument);
            window.Button1->click();
            answer(watch);
        } else if (command == "delete") {
            window.Button3->click();
            answer(watch);
        } else if (command == "rows") {
            std::cout << "rows " << window.ListBox1->model()->rowCount() << std::endl;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
        QTest::qWait(20);
    }
    return 0;
}

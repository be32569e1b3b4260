#pragma once

#include <QWidget>
#include <memory>

#include "files/FileSystem.h"

class FixedRowListView;
class ProgressDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class ShownWordList;
class WidgetWindowState;
class WindowState;

// The program's one window, laid out in Unit1.ui. Each button runs one dictionary command on the
// window state. A failure that ends a command is shown in the error box right where the click is
// handled, so it never crosses Qt's event loop, and the window stays usable; a command that the user
// stopped in the progress dialog ends there with no box.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // The commands use the real file system.
    explicit TForm1(QWidget* parent = nullptr);
    // The commands use `fileSystem`, which must outlive the window.
    explicit TForm1(FileSystem& fileSystem, QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    QLineEdit* Edit1 = nullptr;
    FixedRowListView* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label2 = nullptr;

  public slots:
    // The four buttons' commands, under the names the form gives their handlers: "Добавить" adds the
    // typed word to the file, "Открыть" adds the file's words to the list, "Удалить" removes the
    // selected word from both, and "Найти" finds the typed word in the list.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Sets the controls up as the form lays them out, and names them as the form does.
    void takeControlsFromForm();

    // Runs one command to its end on the window state and the rest of its arguments; whatever it
    // throws is shown in the error box and goes no further.
    template <typename... Rest>
    void dispatch(void (*command)(WindowState&, Rest&...), Rest&... rest);

    // Where the commands find the dictionary files.
    FileSystem& fileSystem_;
    std::unique_ptr<ProgressDialog> progress_;
    std::unique_ptr<ShownWordList> shownWords_;
    std::unique_ptr<WidgetWindowState> state_;
};

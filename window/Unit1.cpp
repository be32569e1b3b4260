#include "window/Unit1.h"

#include <QComboBox>
#include <QCompleter>
#include <QFontInfo>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <exception>

#include "commands/Commands.h"
#include "ui_Unit1.h"
#include "window/FixedRowListView.h"
#include "window/MessageBoxes.h"
#include "window/ProgressDialog.h"
#include "window/ScreenPlacement.h"
#include "window/WidgetWindowState.h"
#include "window/WindowFont.h"

TForm1::TForm1(QWidget* parent) : TForm1(FileSystem::system(), parent) {}

TForm1::TForm1(FileSystem& fileSystem, QWidget* parent) : QWidget(parent), fileSystem_(fileSystem) {
    // Set before the controls exist, so that each is laid out once, in this font only; set after,
    // the default font would be loaded for them first, and start-up would pay for two fonts.
    setFont(windowFont());
    Ui::TForm1 form;
    form.setupUi(this);
    // Only a face other than the one the layout was drawn for needs a smaller size, and a second
    // layout, for its texts to fit; the face it was drawn for fits by design, and measuring every
    // text would cost start-up more than the rest of the window does.
    if (QFontInfo(font()).family() != font().family()) fitWindowFontToTexts(*this);
    Edit1 = form.Edit1;
    ListBox1 = form.ListBox1;
    Button1 = form.Button1;
    Label1 = form.Label1;
    Button2 = form.Button2;
    ComboBox1 = form.ComboBox1;
    Label3 = form.Label3;
    Button3 = form.Button3;
    Button4 = form.Button4;
    Edit2 = form.Edit2;
    Label2 = form.Label2;

    // The window opens where it was laid out, as far as the screen it opens on lets all of it show: a
    // small or scaled screen has less room below than the layout took for granted. A form description
    // places only its children.
    move(placeOnScreen(QRect(QPoint(310, 141), frameSize()), screen()->availableGeometry()));
    // The dictionary name is typed as well as picked. The combo box gets its line edit here, once it
    // shows no item, rather than from the form: made editable there, it would lay its item's text out
    // for start-up to clear, and build its drop-down list, which can wait for the first drop-down.
    auto* nameEdit = new QLineEdit(ComboBox1);
    // A widget made after the form's tab order joins the focus chain at its end, where Shift+Tab
    // from the word would find it first; it belongs right after the combo box it serves. It is moved
    // there before the combo box takes it: to Qt's tab order, a field whose focus the combo box takes
    // is the combo box's own last part, and moving it after the combo box then links it to itself,
    // leaving its old neighbours naming it, which write to it after it is freed as the window goes.
    QWidget::setTabOrder(ComboBox1, nameEdit);
    // The dictionary name is used exactly as typed, and inline completion would change its case. A
    // combo box builds its completer over its items for a line edit that comes without one, which
    // would cost start-up more than any other widget of the window, only to go at once: this one
    // comes with an empty completer, which goes as the combo box's does.
    QCompleter none;
    nameEdit->setCompleter(&none);
    ComboBox1->setLineEdit(nameEdit);
    ComboBox1->setCompleter(nullptr);
    // Typing replaces the proposed word.
    Edit1->setFocus();
    Edit1->selectAll();

    progress_ = std::make_unique<ProgressDialog>(*this);
    state_ = std::make_unique<WidgetWindowState>(*ComboBox1, *Edit1, *Edit2, *ListBox1, *progress_);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

TForm1::~TForm1() = default;

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The form fixes the window's size, and a window manager reads that from the size hints; without
    // one, a direct request to the X server still resizes the window, which is put back at once.
    if (event->size() != minimumSize()) resize(minimumSize());
}

template <typename... Rest>
void TForm1::dispatch(void (*command)(WindowState&, Rest&...), Rest&... rest) {
    progress_->start();
    try {
        command(*state_, rest...);
    } catch (const CommandCancelled&) {
        // The user stopped it, and needs no box to say so.
    } catch (const std::exception& failure) {
        progress_->hide();
        showErrorBox(failure.what());
    }
    progress_->hide();
}

void TForm1::Button1Click() { dispatch(addWord, fileSystem_); }

void TForm1::Button2Click() { dispatch(openDictionary, fileSystem_); }

void TForm1::Button3Click() { dispatch(deleteSelectedWord, fileSystem_); }

void TForm1::Button4Click() { dispatch(findWord); }

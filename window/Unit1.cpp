#include "window/Unit1.h"

#include <QResizeEvent>
#include <exception>

#include "commands/Commands.h"
#include "ui_Unit1.h"
#include "window/FixedRowListView.h"
#include "window/MessageBoxes.h"
#include "window/ProgressDialog.h"
#include "window/ScreenPlacement.h"
#include "window/ShownWordList.h"
#include "window/TypedDictionaryName.h"
#include "window/WidgetWindowState.h"
#include "window/WindowFont.h"

TForm1::TForm1(QWidget* parent) : TForm1(FileSystem::system(), parent) {}

TForm1::TForm1(FileSystem& fileSystem, QWidget* parent) : QWidget(parent), fileSystem_(fileSystem) {
    // Set before the controls exist, so that each is laid out once, in this font only; set after,
    // the default font would be loaded for them first, and start-up would pay for two fonts.
    setFont(windowFont());
    takeControlsFromForm();
    fitFallbackFontToTexts(*this);
    // The window opens where it was laid out, as far as the screen it opens on lets all of it show: a
    // small or scaled screen has less room below than the layout took for granted. A form description
    // places only its children.
    placeWindowOnScreen(*this, QPoint(310, 141));
    makeDictionaryNameTypable(*ComboBox1);
    // Typing replaces the proposed word.
    Edit1->setFocus();
    Edit1->selectAll();

    progress_ = std::make_unique<ProgressDialog>(*this);
    shownWords_ = std::make_unique<ShownWordList>(*ListBox1);
    state_ = std::make_unique<WidgetWindowState>(*ComboBox1, *Edit1, *Edit2, shownWords_->list(), *progress_);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

void TForm1::takeControlsFromForm() {
    Ui::TForm1 form;
    form.setupUi(this);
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

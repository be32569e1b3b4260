#include "window/TypedDictionaryName.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

void makeDictionaryNameTypable(QComboBox& names) {
    auto* nameEdit = new QLineEdit(&names);
    // A widget made after the form's tab order joins the focus chain at its end, where Shift+Tab
    // from the word would find it first; it belongs right after the combo box it serves. It is moved
    // there before the combo box takes it: to Qt's tab order, a field whose focus the combo box takes
    // is the combo box's own last part, and moving it after the combo box then links it to itself,
    // leaving its old neighbours naming it, which write to it after it is freed as the window goes.
    QWidget::setTabOrder(&names, nameEdit);
    // Inline completion would change the name's case. A combo box builds its completer over its items
    // for a line edit that comes without one, which would cost start-up more than any other widget of
    // the window, only to go at once: this one comes with an empty completer, which goes as the combo
    // box's does.
    QCompleter none;
    nameEdit->setCompleter(&none);
    names.setLineEdit(nameEdit);
    names.setCompleter(nullptr);
}

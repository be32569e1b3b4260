#include "window/WidgetWindowState.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "window/Cp1251.h"
#include "window/FixedRowListView.h"
#include "window/MessageBoxes.h"

WidgetWindowState::WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps,
                                     FixedRowListView& words, ProgressDialog& progress)
    : dictionaryName_(dictionaryName), word_(word), steps_(steps), words_(words), progress_(progress) {
    words_.setModel(&model_);
    // Made after the view took the model, so that the view hears of a removal first: it lets go of a
    // removed current row, which the selection model would otherwise move to a neighbour. The view's
    // own selection model goes.
    selection_ = std::make_unique<WordListSelection>(model_, list_);
    QItemSelectionModel* const made = words_.selectionModel();
    words_.setSelectionModel(selection_.get());
    delete made;
    // The model is the context, so the connection ends with it rather than with the view.
    QObject::connect(&model_, &WordListModel::listSelectionChanged, &model_,
                     [this](const QModelIndex& selected) {
                         if (selected.isValid()) words_.scrollTo(selected);
                     });
}

std::string WidgetWindowState::dictionaryName() const { return dictionaryName_.currentText().toStdString(); }

std::optional<std::string> WidgetWindowState::word() const {
    return utf8ToCp1251(word_.text().toStdString());
}

void WidgetWindowState::setSteps(std::string_view text) { steps_.setText(QString::fromUtf8(text)); }

void WidgetWindowState::showWarning(std::string_view text) {
    progress_.hide();
    showWarningBox(text);
}

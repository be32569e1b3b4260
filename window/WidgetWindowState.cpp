#include "WidgetWindowState.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "Cp1251.h"
#include "FixedRowListView.h"
#include "MessageBoxes.h"

WidgetWindowState::WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps,
                                     FixedRowListView& words, ProgressDialog& progress)
    : dictionaryName_(dictionaryName), word_(word), steps_(steps), words_(words), progress_(progress) {
    words_.setModel(&model_);
    // The model is the context of both connections, so they end with it rather than with the view.
    QObject::connect(&model_, &WordListModel::listSelectionChanged, &model_,
                     [this](const QModelIndex& selected) { showListSelection(selected); });
    QObject::connect(words_.selectionModel(), &QItemSelectionModel::selectionChanged, &model_,
                     [this] { takeViewSelection(); });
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

void WidgetWindowState::showListSelection(const QModelIndex& selected) {
    QItemSelectionModel& selection = *words_.selectionModel();
    if (selected.isValid()) {
        selection.setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
        words_.scrollTo(selected);
    } else {
        selection.clearSelection();
    }
}

void WidgetWindowState::takeViewSelection() {
    const QModelIndexList rows = words_.selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        list_.clearSelection();
    } else {
        list_.select(static_cast<std::size_t>(rows.front().row()));
    }
}

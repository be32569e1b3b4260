#include "WidgetWindowState.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "Cp1251.h"
#include "MessageBoxes.h"

WidgetWindowState::WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps,
                                     QAbstractItemView& words, ProgressDialog& progress)
    : dictionaryName_(dictionaryName), word_(word), steps_(steps), words_(words), progress_(progress) {
    words_.setModel(&model_);
    // The model is the context of both connections, so they end with it rather than with the view.
    QObject::connect(&model_, &WordListModel::listSelectionChanged, &model_,
                     [this](const QModelIndex& selected) { showListSelection(selected); });
    QObject::connect(words_.selectionModel(), &QItemSelectionModel::selectionChanged, &model_,
                     [this] { takeViewSelection(); });
    // Connected after the view's own handlers, so that this runs once the view has moved its
    // selection off the rows that went.
    QObject::connect(&model_, &QAbstractItemModel::rowsRemoved, &model_, [this] { showListSelection(); });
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

void WidgetWindowState::showListSelection() {
    const std::optional<std::size_t> selected = list_.selected();
    showListSelection(selected ? model_.index(static_cast<int>(*selected)) : QModelIndex());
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
    if (model_.removingRows()) return;
    const QModelIndexList rows = words_.selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        list_.clearSelection();
    } else {
        list_.select(static_cast<std::size_t>(rows.front().row()));
    }
}

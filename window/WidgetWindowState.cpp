#include "window/WidgetWindowState.h"

#include <QComboBox>
#include <QLineEdit>

#include "window/Cp1251.h"
#include "window/MessageBoxes.h"

WidgetWindowState::WidgetWindowState(QComboBox& dictionaryName, QLineEdit& word, QLineEdit& steps,
                                     WordList& words, ProgressDialog& progress)
    : dictionaryName_(dictionaryName), word_(word), steps_(steps), words_(words), progress_(progress) {}

std::string WidgetWindowState::dictionaryName() const { return dictionaryName_.currentText().toStdString(); }

std::optional<std::string> WidgetWindowState::word() const {
    return utf8ToCp1251(word_.text().toStdString());
}

void WidgetWindowState::setSteps(std::string_view text) { steps_.setText(QString::fromUtf8(text)); }

void WidgetWindowState::showWarning(std::string_view text) {
    progress_.hide();
    showWarningBox(text);
}

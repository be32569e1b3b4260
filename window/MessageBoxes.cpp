#include "window/MessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "window/ApplicationTitle.h"
#include "window/EmptyCaption.h"

namespace {

// No parent: a parentless box is centred on the screen, not on the window, and blocks every window.
void showBox(QMessageBox::Icon icon, const QString& caption, std::string_view text) {
    QMessageBox box(icon, caption, QString::fromUtf8(text), QMessageBox::Ok);
    if (caption.isEmpty()) showEmptyCaption(box);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace

void showWarningBox(std::string_view text) { showBox(QMessageBox::Warning, QStringLiteral("Warning"), text); }

void showErrorBox(std::string_view failure) {
    // The title itself: Qt's application name stands for the executable's whole name where the title
    // is empty.
    showBox(QMessageBox::Critical, applicationTitle(QCoreApplication::applicationFilePath()),
            errorBoxText(failure));
}

std::string errorBoxText(std::string_view failure) {
    std::string text(failure);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

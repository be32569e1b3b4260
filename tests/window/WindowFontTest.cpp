#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "Unit1.h"

// Built into two test programs, one with the font set that the program is installed with and one
// whose font set lacks Liberation Sans, as each process keeps the font set it started with.
namespace {

// Each fixed text of the window and whether it shows whole in `form`'s controls with `font`, as Qt
// sizes a control to its text: a label by its size hint, a button by its size hint too, which holds
// the text with the style's margins, and an edit by its text with a few pixels for its frame.
struct Shown {
    QString control;
    QString text;
    bool whole;
};

std::vector<Shown> shownTexts(TForm1& form, const QFont& font) {
    form.setFont(font);
    std::vector<Shown> shown;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        const QSize needed = label->sizeHint();
        shown.push_back({label->objectName(), label->text(),
                         needed.width() <= label->width() && needed.height() <= label->height()});
    }
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        const QSize needed = button->sizeHint();
        shown.push_back({button->objectName(), button->text(),
                         needed.width() <= button->width() && needed.height() <= button->height()});
    }
    const QFontMetrics metrics(font);
    for (const QLineEdit* edit : form.findChildren<QLineEdit*>()) {
        QStringList texts = {edit->text()};
        if (const auto* combo = qobject_cast<const QComboBox*>(edit->parentWidget())) {
            for (int item = 0; item < combo->count(); ++item) texts << combo->itemText(item);
        }
        for (const QString& text : texts) {
            shown.push_back({edit->objectName(), text,
                             metrics.horizontalAdvance(text) + 8 <= edit->width() &&
                                 metrics.height() + 4 <= edit->height()});
        }
    }
    return shown;
}

TEST(WindowFont, everyText_showsWholeInItsControl) {
    TForm1 form;
    for (const Shown& one : shownTexts(form, form.font())) {
        EXPECT_TRUE(one.whole) << one.control.toStdString() << ": " << one.text.toStdString();
    }
}

// Not above the 11 pixels the layout was drawn for, and no smaller than it needs to be.
TEST(WindowFont, pixelSize_isTheLargestAtWhichEveryTextShows) {
    TForm1 form;
    QFont font = form.font();
    ASSERT_LE(font.pixelSize(), 11);
    if (font.pixelSize() == 11) return;
    font.setPixelSize(font.pixelSize() + 1);
    const std::vector<Shown> shown = shownTexts(form, font);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& one) { return !one.whole; }));
}

}  // namespace

#include "window/WindowFont.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <algorithm>
#include <vector>

namespace {

// A text and the room that its control paints it in.
struct PlacedText {
    QString text;
    QSize room;
};

QSize roomInside(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    // Some styles keep room round a button that Enter may press.
    if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).size();
}

QSize roomInside(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    // Inside what its style leaves it, a line edit keeps two pixels on each side and one above and
    // below for its cursor.
    return contents.marginsRemoved(edit.textMargins()).marginsRemoved(QMargins(2, 1, 2, 1)).size();
}

std::vector<PlacedText> placedTexts(const QWidget& window) {
    std::vector<PlacedText> placed;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        placed.push_back({label->text(), label->contentsRect().size()});
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        placed.push_back({button->text(), roomInside(*button)});
    }
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        const QSize room = roomInside(*edit);
        placed.push_back({edit->text(), room});
        if (const auto* combo = qobject_cast<const QComboBox*>(edit->parentWidget())) {
            for (int item = 0; item < combo->count(); ++item) placed.push_back({combo->itemText(item), room});
        }
    }
    return placed;
}

bool allFit(const std::vector<PlacedText>& placed, const QFont& font) {
    const QFontMetrics metrics(font);
    return std::all_of(placed.begin(), placed.end(), [&metrics](const PlacedText& one) {
        return metrics.horizontalAdvance(one.text) <= one.room.width() &&
               metrics.height() <= one.room.height();
    });
}

}  // namespace

QFont windowFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void fitFallbackFontToTexts(QWidget& window) {
    // The face the layout was drawn for fits by design, and measuring every text would cost start-up
    // more than the rest of the window does.
    if (QFontInfo(window.font()).family() != window.font().family()) fitWindowFontToTexts(window);
}

void fitWindowFontToTexts(QWidget& window) {
    const std::vector<PlacedText> placed = placedTexts(window);
    QFont font = window.font();
    if (allFit(placed, font)) return;
    // Hinted advances do not shrink in step with the size, so each size is measured in turn; a window
    // whose texts fit at no size gets the smallest.
    do {
        font.setPixelSize(font.pixelSize() - 1);
    } while (font.pixelSize() > 1 && !allFit(placed, font));
    window.setFont(font);
}

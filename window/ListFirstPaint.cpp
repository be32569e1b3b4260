#include "window/ListFirstPaint.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QString>

namespace {

void drawScrollBarOnce(const QAbstractItemView& list) {
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(list.verticalScrollBar()->style());
    // A bar of many rows, as a dictionary's, which has a handle of its least size.
    bar.setRange(0, 1'000'000);
    bar.resize(bar.sizeHint().width(), list.height());
    QPixmap drawn(bar.size());
    bar.render(&drawn);
}

// The letters that words are made of: the Cyrillic ones of the 8-bit code page, and the Latin ones.
QString wordLetters() {
    QString letters = QStringLiteral("ЁёabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (char16_t letter = u'А'; letter <= u'я'; ++letter) letters += QChar(letter);
    return letters;
}

void drawWordLettersOnce(const QAbstractItemView& list) {
    const QString letters = wordLetters();
    QPixmap drawn(list.fontMetrics().horizontalAdvance(letters), list.fontMetrics().height());
    QPainter painter(&drawn);
    painter.setFont(list.font());
    painter.drawText(drawn.rect(), Qt::AlignLeft | Qt::AlignVCenter, letters);
}

}  // namespace

void readyListForItsFirstPaint(const QAbstractItemView& list) {
    drawScrollBarOnce(list);
    drawWordLettersOnce(list);
}

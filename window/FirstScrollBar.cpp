#include "window/FirstScrollBar.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QScrollBar>

void drawScrollBarOnce(const QAbstractScrollArea& list) {
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(list.verticalScrollBar()->style());
    // A bar of many rows, as a dictionary's, which has a handle of its least size.
    bar.setRange(0, 1'000'000);
    bar.resize(bar.sizeHint().width(), list.height());
    QPixmap drawn(bar.size());
    bar.render(&drawn);
}

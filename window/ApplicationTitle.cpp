/*
 * Cuts before lower-casing: "/opt/PROJECT1.EXE" gives "PROJECT1", then "Project1".
 */
#include "window/ApplicationTitle.h"

#include <QFileInfo>

QString applicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
    // Both parts of an empty name are empty, so ".trovelin" gives an empty title.
    return name.left(1) + name.mid(1).toLower();
}

#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <QtGlobal>

// Saves a picture of the widget as $QUILLON_ARTIFACTS/dialogs_<name>.png, so a person can look
// at what the dialog shows. Does nothing without the variable.
inline void saveScreenshot(QWidget *widget, const char *name) {
    const QString dir = qEnvironmentVariable("QUILLON_ARTIFACTS");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    QApplication::processEvents();
    const QString path = dir + QStringLiteral("/dialogs_%1.png").arg(QString::fromLatin1(name));
    if (!widget->grab().toImage().save(path)) {
        qWarning("could not save %s", qPrintable(path));
    }
}

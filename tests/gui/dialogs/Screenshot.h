#ifndef QUILLON_TESTS_GUI_DIALOGS_SCREENSHOT_H
#define QUILLON_TESTS_GUI_DIALOGS_SCREENSHOT_H

#include <QtCore/QDir>
#include <QtCore/QtGlobal>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

// Saves a picture of the widget as $QUILLON_ARTIFACTS/dialogs_<name>.png, so a person can look
// at what the dialog shows. Does nothing without the variable.
inline void saveScreenshot(QWidget *widget, const char *name) {
    const QString dir = qEnvironmentVariable("QUILLON_ARTIFACTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    const QString path = dir + QStringLiteral("/dialogs_%1.png").arg(QString::fromLatin1(name));
    if (!widget->grab().toImage().save(path))
        qWarning("could not save %s", qPrintable(path));
}

#endif

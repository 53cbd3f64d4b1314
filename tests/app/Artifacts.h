#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <QtGlobal>

// Where a test leaves pictures for a person to look at: $QUILLON_ARTIFACTS, or artifacts/ in
// the working folder. The folder is made when missing.
inline QString artifactPath(const QString &name) {
    QString dir = qEnvironmentVariable("QUILLON_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The window as the operator sees it, once what waits has been handled, saved as `name` there.
inline QImage shootWindow(QWidget *window, const QString &name) {
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    const QString path = artifactPath(name);
    if (!image.save(path))
        qWarning("could not write %s", qPrintable(path));
    return image;
}

#pragma once

#include <QDir>
#include <QString>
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

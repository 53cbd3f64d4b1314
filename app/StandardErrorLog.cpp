#include "app/StandardErrorLog.h"

#include <cstdio>

#include "gui/devices/MessageLevel.h"

namespace standard_error_log {

namespace {

const char *levelName(QtMsgType level) {
    switch (level) {
        case kErrorMessage:
            return "error";  // the program's error level, shown in red in the pane
        case QtCriticalMsg:
            return "critical";
        case QtWarningMsg:
            return "warning";
        case QtInfoMsg:
            return "info";
        default:
            return "debug";
    }
}

}  // namespace

QByteArray line(QtMsgType level, const QString &message, bool append) {
    QByteArray text = QByteArray("quillon: ") + levelName(level) + ": ";
    if (append) {
        text += "... ";
    }
    // One message, one line: a line break inside the message would start a false entry.
    QString flat = message;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text + flat.toLocal8Bit() + '\n';
}

void write(QtMsgType level, const QString &message, bool append) {
    const QByteArray text = line(level, message, append);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

}  // namespace standard_error_log

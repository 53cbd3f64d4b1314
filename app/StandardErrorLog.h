#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The log pane is hidden; whoever starts Quillon from a terminal reads its messages on
// standard error instead, one line each: "quillon: error: TAVI-S1 [...]: connection refused".
namespace standard_error_log {

// The line for one message of the log pane (level 3 is the program's error level). An
// appended fragment gets a line of its own, marked as a continuation.
QByteArray line(QtMsgType level, const QString &message, bool append);
void write(QtMsgType level, const QString &message, bool append);

}  // namespace standard_error_log

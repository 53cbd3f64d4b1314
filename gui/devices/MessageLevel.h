#pragma once

#include <QtGlobal>

// Levels of the messageEvent(level, message, append) signals that feed the window's log pane
// and standard error. The error level is 3, the number Qt gives QtFatalMsg: it marks an
// ordinary error (shown in red, prefixed "Error"), is never handed to Qt's message handler and
// never ends the program. Code names it by this constant, not by Qt's name for the number.
constexpr QtMsgType kErrorMessage = QtFatalMsg;

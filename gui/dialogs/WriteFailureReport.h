#pragma once

#include <QString>

class QWidget;

// Tells the operator that a settings dialog stopped because the scanner did not take a write:
// in a message over the dialog (which stays open) and on standard error.
void reportWriteFailure(QWidget *dialog, const QString &text);

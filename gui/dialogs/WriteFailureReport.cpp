#include "gui/dialogs/WriteFailureReport.h"

#include <cstdio>

#include <QMessageBox>

void reportWriteFailure(QWidget *dialog, const QString &text) {
    std::fprintf(stderr, "quillon: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // Window-modal without a nested event loop: the dialog's caller goes on, and the device
    // list may still close the dialog while the message is up.
    auto *box =
        new QMessageBox(QMessageBox::Warning, dialog->windowTitle(), text, QMessageBox::Ok, dialog);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

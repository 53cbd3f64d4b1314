/*
 * Asks whether to reboot a scanner and, when the box finishes with OK, sends the request through
 * the row's device or a temporary one and reports the outcome with messageEvent().
 */
#include "gui/devices/RebootQuestion.h"

#include <string>

#include "core/GenericDevice.h"
#include "gui/devices/MessageLevel.h"
#include "gui/dialogs/BusyCursor.h"

RebootQuestion::RebootQuestion(GenericDevice &device, QObject *deviceOwner, QWidget *parent)
    : QMessageBox(QMessageBox::Question, tr("Device Reboot Required"),
                  tr("Some of your changes will only take effect after rebooting the device. "
                     "Would you like to do it now?"),
                  QMessageBox::Ok | QMessageBox::Cancel, parent),
      device_(&device),
      deviceOwner_(deviceOwner),
      info_(device.info()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setDefaultButton(QMessageBox::NoButton);
    connect(this, SIGNAL(finished(int)), this, SLOT(onFinished(int)));
}

void RebootQuestion::onFinished(int result) {
    if (result != QMessageBox::Ok) {
        return;
    }
    const QString name = QString::fromStdString(info_.displayName());
    std::string failure;
    bool sent = false;
    {
        // The enclosing block ends the busy cursor, and a temporary device if one was made, before
        // the result is emitted.
        const BusyCursor busy;
        // The QPointer turns null when the row is destroyed; device_ points into that row, so only
        // this branch may use it.
        if (deviceOwner_) {
            sent = device_->reboot(failure);
        } else {
            // The row is gone with its device; the scanner may still be there.
            GenericDevice device(info_);
            sent = device.reboot(failure);
        }
    }
    if (sent) {
        emit messageEvent(QtInfoMsg, tr("%1: reboot requested").arg(name));
    } else {
        emit messageEvent(kErrorMessage,
                          tr("%1: not rebooted: %2. Restart the scanner to apply the changes")
                              .arg(name, QString::fromStdString(failure)));
    }
}

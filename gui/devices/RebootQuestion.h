#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include "core/GenericDeviceInfo.h"

class GenericDevice;

// The "Device Reboot Required" question about one scanner. It belongs to the window, not to
// the row that asks it, and runs no event loop of its own: the row may stop, fail or be
// deleted (its scanner detached) while the question is open. An OK is carried out on `device`
// while its owner (the row) exists, else on a connection of its own to the same scanner; the
// log says when the scanner cannot be reached.
class RebootQuestion : public QMessageBox {
    Q_OBJECT

public:
    RebootQuestion(GenericDevice &device, QObject *deviceOwner, QWidget *parent);

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);

private slots:
    void onFinished(int result);

private:
    GenericDevice *device_;
    QPointer<QObject> deviceOwner_;
    GenericDeviceInfo info_;
};

#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include "core/GenericDeviceInfo.h"

class DeviceListViewItem;

// The "Device Reboot Required" question about one scanner. It belongs to the window, not to
// the row that asks it, and runs no event loop of its own: the row may stop, fail or be
// deleted (its scanner detached) while the question is open. An OK is carried out on the
// row's device while the row exists, else on a connection of its own; the log says when the
// scanner cannot be reached.
class RebootQuestion : public QMessageBox {
    Q_OBJECT

public:
    RebootQuestion(DeviceListViewItem *item, QWidget *parent);

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);

private slots:
    void onFinished(int result);

private:
    QPointer<DeviceListViewItem> item_;
    GenericDeviceInfo info_;
};

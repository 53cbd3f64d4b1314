#pragma once

#include <QWidget>
#include <QtGlobal>

#include <memory>

#include "app/LaserScan.h"

// The list of attached scanners. It relays the streaming scanner's scans and its messages to
// the scan view.
class DeviceListView : public QWidget {
    Q_OBJECT

public:
    explicit DeviceListView(QWidget *parent = nullptr);
    ~DeviceListView() override;

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    void laserScanReceived(std::shared_ptr<LaserScan> laser_scan);
};

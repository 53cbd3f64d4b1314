#pragma once

#include <QLabel>
#include <QTimer>

class DeviceListView;

// A notice under the device list while the newer family cannot be discovered (no DNS-SD
// service on this computer): without it the list would only stay empty. It looks again every
// two seconds while shown and goes once discovery gets through.
class DiscoveryNotice : public QLabel {
    Q_OBJECT

public:
    DiscoveryNotice(const DeviceListView *list, QWidget *parent);

private:
    void refresh();

    const DeviceListView *list_;
    QTimer poll_;
};

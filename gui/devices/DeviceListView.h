#pragma once

#include <memory>

#include <QMetaType>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "core/GenericDeviceInfo.h"
#include "gui/devices/DeviceListDiscovery.h"
#include "gui/devices/GenericDeviceInfoMetaType.h"
#include "sdk/orva20/scanner/DeviceEvent.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/scanner/DeviceMonitor.h"
#include "sdk/tavi/discovery/DeviceEvent.h"

struct LaserScan;
class DeviceListViewForm;
class DeviceListViewItem;

namespace tavi_sdk {
class DeviceInfo;
class DeviceManager;
class DeviceNotifier;
}  // namespace tavi_sdk

// The list of attached scanners of both families, top left over the scan view. Owns the
// discovery of both, keeps one item per attached scanner sorted by display name, lets at most
// one item stream at a time and relays that item's scans and every item's messages.
class DeviceListView : public QWidget {
    Q_OBJECT

public:
    explicit DeviceListView(QWidget *parent = nullptr);
    DeviceListView(QWidget *parent, DeviceListDiscovery discovery);
    ~DeviceListView() override;

    // The streaming item, or null.
    DeviceListViewItem *activeItem() const { return activeItem_; }
    // The item that was clicked and waits for its scanner to open, or null.
    DeviceListViewItem *connectingItem() const { return connectingItem_; }
    // The newer family's discovery has no DNS-SD service to browse with (no client library, or
    // no daemon reached yet): no TAVI scanner can be found until it has. Discovery keeps trying.
    bool taviDiscoveryUnavailable() const;
    // Stops the streaming item, as a plain click on it does, whatever keys are held: for a
    // caller that takes the stream's place (a playback), where a held Ctrl must not hand the
    // scanner to another view.
    void stopActiveItem();

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    // Emitted on a discovery thread; queued to the slots below.
    void deviceAttached(std::shared_ptr<GenericDeviceInfo> device_info);
    void deviceDetached(std::shared_ptr<GenericDeviceInfo> device_info);
    void itemActivated();
    void itemDeactivated();
    void laserScanReceived(std::shared_ptr<LaserScan> laser_scan);
    // A row was clicked with Ctrl held: its scanner is to be added to the view beside the
    // others (or taken out again). The row does not stream on its own then; had it been, it
    // has stopped.
    void itemControlClicked(DeviceListViewItem *item);
    // A row was clicked plainly; emitted before the row starts (or stops) streaming.
    void itemPlainClicked(DeviceListViewItem *item);

public slots:
    // Adds a row, unless one shows the same scanner (same family and place: address and port
    // on the LAN, bus and address on USB) already.
    void onDeviceAttached(std::shared_ptr<GenericDeviceInfo> device_info);
    void onDeviceDetached(std::shared_ptr<GenericDeviceInfo> device_info);
    void onItemClicked();
    void onItemFailed();

private slots:
    void onItemActivationFinished(bool streaming);

private:
    // Discovery threads: build the record and emit; never block.
    void onLegacyDeviceEvent(orva20_sdk::DeviceEvent event, orva20_sdk::DeviceInfo info);
    void onTaviDeviceEvent(tavi_sdk::DeviceEvent event, const tavi_sdk::DeviceInfo &info);
    void deactivateActiveItem(bool failed);

    DeviceListViewForm *ui;
    orva20_sdk::DeviceMonitor monitor;
    tavi_sdk::DeviceManager *manager;
    DeviceListViewItem *activeItem_;
    DeviceListViewItem *connectingItem_ = nullptr;
    tavi_sdk::DeviceNotifier *taviNotifier_ = nullptr;  // not owned; null: none
    bool taviNotifierReady_ = false;
};

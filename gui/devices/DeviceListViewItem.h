#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"

struct LaserScan;
class DeviceListViewItemForm;
class QShowEvent;

namespace tavi_sdk {
class Device;
}

// One row of the device list: a wide button with the scanner's name and three icon buttons for
// its dialogs. While active it owns an open device and a scan thread that emits complete
// scans; deactivating stops the thread and closes the device.
class DeviceListViewItem : public QWidget {
    Q_OBJECT

public:
    explicit DeviceListViewItem(GenericDeviceInfo info, QWidget *parent = nullptr);
    ~DeviceListViewItem() override;

    // Opens the device and starts the scan thread; false (and idle) when it cannot.
    bool activate();
    // Stops the scan thread and closes the device; with failed true no stop request is sent
    // to the (broken or vanished) device. Does nothing unless streaming.
    void deactivate(bool failed);

    bool isStreaming() const { return streaming; }
    // What failed last on this row and why ("cannot stream: connection refused"); empty when
    // nothing has.
    const GenericDeviceInfo &deviceInfo() const { return device.info(); }
    GenericDevice &genericDevice() { return device; }
    // The newer-family device, shared so that a firmware update dialog keeps it alive for as
    // long as the dialog lives, also after this item is deactivated or destroyed.
    std::shared_ptr<tavi_sdk::Device> sharedTaviDevice() const { return device.sharedTaviDevice(); }

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    void clicked();
    void laserScanReceived(std::shared_ptr<LaserScan> laser_scan);
    void failed();

public slots:
    void openSettingsDialog();
    void openInternalSettingsDialog();
    void openFirmwareUpdateDialog();
    void onDeviceRebootPending();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scanLoop();
    void setStreamingLook(bool on);
    void joinScanThread();
    void reportFailure(const QString &what);
    void updateToolTips();
    void keepWidthWhenBold();

    DeviceListViewItemForm *ui;
    GenericDevice device;
    std::atomic<bool> streaming;
    // Set by the scan thread when its read failed (not when it was told to stop); read after
    // the thread has been joined.
    bool readFailed_ = false;
    QString lastFailure_;
    QString lastFailureTime_;
    std::thread scanThread;
};

#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "core/GenericDevice.h"
#include "core/GenericDeviceInfo.h"
#include "core/LatestScanSlot.h"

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

    // Opens the device and starts the scan thread; false (and idle) when it cannot. Waits on
    // the calling thread for as long as opening takes.
    bool activate();
    // The same without waiting: the device is opened on a thread of its own while the row
    // shows that it is connecting; activationFinished() tells the outcome on the GUI thread.
    // A row that is still opening from an earlier, cancelled activation opens again once that
    // one has ended.
    void startActivation();
    // Stops waiting for a started activation: the row is idle at once and emits no
    // activationFinished() for it; a device that opened after all is closed again.
    void cancelActivation();
    bool isConnecting() const { return connecting_; }
    // Stops the scan thread and closes the device; with failed true no stop request is sent
    // to the (broken or vanished) device. Does nothing unless streaming. The newer family's
    // stop request waits on the scanner (up to a request time-out for one that stopped
    // answering): it is sent from a thread of its own, and the row is idle at once; an
    // activation started meanwhile opens once the close has ended.
    void deactivate(bool failed);
    // Whether the stop request of the last deactivation is still under way.
    bool isClosing() const { return closeThread_.joinable(); }

    bool isStreaming() const { return streaming; }
    // Asks the streaming scanner for its model, serial number and firmware without waiting:
    // the scan thread, which owns the device's reads, asks between two scans and
    // identityAnswered() brings the answer to the GUI thread. False (nothing asked) unless
    // streaming; a stop ends the request, and no answer comes for it.
    bool requestIdentity();
    // What failed last on this row and why ("cannot stream: connection refused"); empty when
    // nothing has.
    const GenericDeviceInfo &deviceInfo() const { return device.info(); }
    // The record's display name, made once: the list compares it on every insertion.
    const std::string &displayName() const { return displayName_; }
    GenericDevice &genericDevice() { return device; }
    // The newer-family device, shared so that a firmware update dialog keeps it alive for as
    // long as the dialog lives, also after this item is deactivated or destroyed.
    std::shared_ptr<tavi_sdk::Device> sharedTaviDevice() const { return device.sharedTaviDevice(); }
    // Where messages go that may come after this row is gone (the reboot question's answer):
    // an object with the same messageEvent signal that outlives the row, such as the list.
    // Without one they go out through the row's own messageEvent.
    void setMessageRelay(QObject *relay) { messageRelay_ = relay; }
    // The health of this row's stream (rate, scans, blocks lost, invalid blocks, ranges) over
    // every activation; any thread.
    ScanHealth::Snapshot healthSnapshot() const { return device.healthSnapshot(); }
    // What failed last and why ("connection refused"), and when (local time); empty before any
    // failure.
    const QString &lastFailure() const { return lastFailure_; }
    const QString &lastFailureTime() const { return lastFailureTime_; }
    // Scans this row assembled but did not show because a newer one came before the GUI
    // thread got to it; they were read and assembled like every other.
    uint64_t scansSkippedForDisplay() const { return latestScan.skipped(); }
    // The row's scanner is drawn beside others in `colour` (invalid: it is not), with
    // `trouble` saying what is wrong with its stream (empty: nothing).
    void setViewMark(const QColor &colour, const QString &trouble);
    const QColor &viewColour() const { return viewColour_; }

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    void clicked();
    // GUI thread: the newest scan, when the GUI thread is ready for it (older ones that it
    // was too busy to take are skipped).
    void laserScanReceived(std::shared_ptr<LaserScan> laser_scan);
    void failed();
    // Scan thread: every scan, as soon as it is assembled, with the host time of its first ray
    // (CLOCK_REALTIME, ns: the scanner's clock model where the family has one, see
    // ScanArrival); for direct connections only.
    void laserScanAssembled(std::shared_ptr<LaserScan> laser_scan, qint64 firstRayNs);
    // GUI thread: a started activation ended; true when the row streams now.
    void activationFinished(bool streaming);
    // GUI thread: the answer to requestIdentity(); answered false when a request got none
    // (what the scanner did say is filled in).
    void identityAnswered(bool answered, QString model, QString serial, QString firmware);

public slots:
    void openSettingsDialog();
    void openInternalSettingsDialog();
    void openFirmwareUpdateDialog();
    void onDeviceRebootPending();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void deliverLatestScan();
    void onOpenFinished(bool opened);
    void onCloseFinished();

private:
    void scanLoop();
    void answerIdentity();
    bool startStreaming();
    void startOpenThread();
    void closeDevice(bool failed);
    void finishClosing();
    void setConnectingLook(bool on);
    void setStreamingLook(bool on);
    void joinScanThread();
    void reportFailure(const QString &what);
    void showFailureLine(bool on);
    void updateToolTips();
    void keepWidthWhenBold();

    DeviceListViewItemForm *ui;
    GenericDevice device;
    std::string displayName_;
    std::atomic<bool> streaming;
    // Set by requestIdentity(), taken by the scan thread.
    std::atomic<bool> identityWanted_{false};
    // Set by the scan thread when its read failed (not when it was told to stop); read after
    // the thread has been joined.
    bool readFailed_ = false;
    QString lastFailure_;
    QString lastFailureTime_;
    std::thread scanThread;
    // Opens the device for startActivation(); joined once it has reported.
    std::thread openThread;
    bool connecting_ = false;
    // The open thread's outcome is not wanted any more (cancelled), or wanted again by an
    // activation started after the cancel.
    bool openCancelled_ = false;
    bool openAgain_ = false;
    // Read by the open thread: while set, a data port that the stream this row takes over
    // from still holds is waited for (GenericDevice::open(keepTrying)).
    std::atomic<bool> openWanted_{false};
    // Sends the stop request and closes the device after a deactivation; joined once it has
    // reported, or when the device is needed again.
    std::thread closeThread_;
    bool openAfterClose_ = false;  // an activation waits for the close
    QPointer<QObject> messageRelay_;
    QColor viewColour_;
    // Where the scan thread leaves the newest scan for the GUI thread.
    LatestScanSlot latestScan;
};

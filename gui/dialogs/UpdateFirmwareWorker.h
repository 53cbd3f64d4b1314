#pragma once

#include <QObject>
#include <QString>

#include "gui/dialogs/BootloaderEndpoint.h"

namespace tavi_sdk {
class Bootloader;
class DeviceBase;
}  // namespace tavi_sdk

// Writes a firmware image into a newer-family scanner that waits in its bootloader: connects,
// sends the image in 512-byte pieces, has the bootloader check its MD5 digest, commits it and
// reboots the scanner. Runs on a thread of its own and reports through its signals only.
class UpdateFirmwareWorker : public QObject {
    Q_OBJECT

public:
    static const int kConnectAttempts = 16;
    static const int kUpdateTimeoutMs = 5000;
    static const int kPieceSize = 512;

    explicit UpdateFirmwareWorker(const BootloaderEndpoint &bootloader = BootloaderEndpoint(),
                                  QObject *parent = nullptr);

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    void updateCompleted();
    void updateFailed();

public slots:
    void startUpdate(QString firmwarePath);

public:
    // Sends "device/reboot"; false when the device's session is closed and nothing went out.
    static bool sendReboot(tavi_sdk::DeviceBase &device);

private:
    bool connectBootloader(tavi_sdk::Bootloader &bootloader);
    void info(const QString &message, bool append = false);
    void error(const QString &message);

    BootloaderEndpoint endpoint_;
};

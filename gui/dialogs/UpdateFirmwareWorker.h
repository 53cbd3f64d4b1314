#pragma once

#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "core/BootloaderEndpoint.h"
#include "core/FirmwareUpdateObserver.h"
#include "core/connections/ScannerReturnWait.h"

namespace tavi_sdk {
class Device;
class Location;
}  // namespace tavi_sdk

// Runs the firmware update procedure for the dialog on a thread of its own and reports
// through its signals only: the procedure's log lines as message events, its end as one of
// the two outcome signals. Progress while writing goes to progressChanged, a few times a
// second, not into the log: the dialog's thread takes in a handful of reports per second
// however large the image.
class UpdateFirmwareWorker : public QObject, private FirmwareUpdateObserver {
    Q_OBJECT

public:
    // How long the scanner may take to answer at its own address after the update restarted it.
    static constexpr int kReturnTimeoutMs = 60000;

    explicit UpdateFirmwareWorker(const BootloaderEndpoint &bootloader = BootloaderEndpoint(),
                                  QObject *parent = nullptr);
    ~UpdateFirmwareWorker() override;

    // Where the scanner answers once the new firmware runs, so that its version after the
    // update can be read; set before the worker moves to its thread. Without one the log ends
    // with the update's outcome.
    void setReturnLocation(const tavi_sdk::Location &location);
    // Ends a wait for the scanner's return early; safe from any thread.
    void stop() { returnWait_.cancel(); }

    // Runs on the worker's thread: reads the model, serial number and firmware version of the
    // scanner the dialog was opened for (null: none) and emits targetDescribed.
    void describeTarget(std::shared_ptr<tavi_sdk::Device> device);

signals:
    void messageEvent(QtMsgType level, QString message, bool append = false);
    void updateCompleted();
    void updateFailed();
    // The scanner's identity before the update; an empty text is not known (not connected).
    void targetDescribed(QString model, QString serial, QString firmware);
    // The bootloader answered: from here a failure leaves the scanner waiting in it.
    void bootloaderReached();
    // `written` of the image's `total` bytes have been accepted.
    void progressChanged(qint64 written, qint64 total);

public slots:
    void startUpdate(QString firmwarePath);

private:
    void message(Level level, const std::string &text, bool append) override;
    void stageEntered(FirmwareUpdateStage stage) override;
    void bytesWritten(std::uint64_t written, std::uint64_t total) override;
    void reportReturn();

    BootloaderEndpoint endpoint_;
    std::unique_ptr<tavi_sdk::Location> returnLocation_;
    std::string before_;  // firmware version before the update, empty when not known
    FirmwareUpdateStage stage_ = FirmwareUpdateStage::Connecting;
    QElapsedTimer sinceProgress_;
    ScannerReturnWait returnWait_;
};

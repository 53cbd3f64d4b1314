#include "gui/dialogs/UpdateFirmwareWorker.h"

#include <chrono>
#include <filesystem>

#include "core/FirmwareUpdate.h"
#include "gui/devices/MessageLevel.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/discovery/DeviceInfo.h"

namespace {

// Progress reports while writing: often enough for a smooth bar, few enough for any image.
const qint64 kProgressIntervalMs = 100;

QString text(const std::string &value) {
    return QString::fromStdString(value);
}

}  // namespace

UpdateFirmwareWorker::UpdateFirmwareWorker(const BootloaderEndpoint &bootloader, QObject *parent)
    : QObject(parent), endpoint_(bootloader), returnWait_(bootloader.connectTimeoutMs) {}

UpdateFirmwareWorker::~UpdateFirmwareWorker() = default;

void UpdateFirmwareWorker::setReturnLocation(const tavi_sdk::Location &location) {
    returnLocation_ = location.clone();
}

void UpdateFirmwareWorker::describeTarget(std::shared_ptr<tavi_sdk::Device> device) {
    std::string model;
    std::string serial;
    std::string firmware;
    if (device && device->isOpened()) {
        device->queryModel(model);
        device->querySerial(serial);
        device->queryFirmwareVersion(firmware);
    }
    before_ = firmware;
    emit targetDescribed(text(model), text(serial), text(firmware));
}

void UpdateFirmwareWorker::message(Level level, const std::string &line, bool append) {
    // One "." per piece would put tens of thousands of fragments into the log; the progress
    // bar shows the writing instead.
    if (append && stage_ == FirmwareUpdateStage::Writing && line == ".") {
        return;
    }
    emit messageEvent(level == Level::Error ? kErrorMessage : QtInfoMsg, text(line), append);
}

void UpdateFirmwareWorker::stageEntered(FirmwareUpdateStage stage) {
    stage_ = stage;
    if (stage == FirmwareUpdateStage::Beginning) {
        emit bootloaderReached();
    }
}

void UpdateFirmwareWorker::bytesWritten(std::uint64_t written, std::uint64_t total) {
    if (written != 0 && written != total && sinceProgress_.isValid() &&
        sinceProgress_.elapsed() < kProgressIntervalMs) {
        return;
    }
    sinceProgress_.start();
    emit progressChanged(static_cast<qint64>(written), static_cast<qint64>(total));
}

void UpdateFirmwareWorker::startUpdate(QString firmwarePath) {
    // The procedure never throws: every way out ends in one of the two signals. A commit left
    // unanswered still restarted the scanner, so the dialog treats it as finished.
    stage_ = FirmwareUpdateStage::Connecting;
    sinceProgress_.invalidate();
    FirmwareUpdate update(endpoint_, *this);
    const FirmwareUpdate::Outcome outcome =
        update.run(std::filesystem::u8path(firmwarePath.toStdString()));
    if (outcome == FirmwareUpdate::Outcome::Failed || outcome == FirmwareUpdate::Outcome::Stopped) {
        emit updateFailed();
        return;
    }
    emit updateCompleted();
    if (outcome != FirmwareUpdate::Outcome::CommitUnansweredNotRestarted) {
        reportReturn();
    }
}

// The last line of the log: the firmware version before and after, read from the scanner
// once it answers at its own address again.
void UpdateFirmwareWorker::reportReturn() {
    const QString before = before_.empty() ? tr("unknown") : text(before_);
    if (!returnLocation_) {
        return;
    }
    const QString where = text(returnLocation_->toString());
    emit messageEvent(
        QtInfoMsg,
        tr("Waiting up to %1 s for the scanner at %2").arg(kReturnTimeoutMs / 1000).arg(where));
    const auto deadline =
        ScannerReturnWait::Clock::now() + std::chrono::milliseconds(kReturnTimeoutMs);
    const std::unique_ptr<GenericDevice> back = returnWait_.run(
        GenericDeviceInfo(tavi_sdk::DeviceInfo(std::string(), returnLocation_.get())), deadline,
        [this] { emit messageEvent(QtInfoMsg, QStringLiteral("."), true); });
    if (back) {
        std::string after;
        back->taviDevice()->queryFirmwareVersion(after);
        emit messageEvent(QtInfoMsg, tr("Firmware before and after: %1 -> %2")
                                         .arg(before, after.empty() ? tr("unknown") : text(after)));
        return;
    }
    if (!returnWait_.cancelled()) {
        emit messageEvent(kErrorMessage,
                          tr("The scanner has not answered at %1 within %2 s of its restart; "
                             "firmware before: %3, after: unknown. Find it in the list and "
                             "check its firmware version")
                              .arg(where)
                              .arg(kReturnTimeoutMs / 1000)
                              .arg(before));
    }
}

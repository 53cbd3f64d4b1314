#include "gui/dialogs/UpdateFirmwareWorker.h"

#include <filesystem>

#include "core/FirmwareUpdate.h"
#include "gui/devices/MessageLevel.h"

UpdateFirmwareWorker::UpdateFirmwareWorker(const BootloaderEndpoint &bootloader, QObject *parent)
    : QObject(parent), endpoint_(bootloader) {}

void UpdateFirmwareWorker::message(Level level, const std::string &text, bool append) {
    emit messageEvent(level == Level::Error ? kErrorMessage : QtInfoMsg,
                      QString::fromStdString(text), append);
}

void UpdateFirmwareWorker::startUpdate(QString firmwarePath) {
    // The procedure never throws: every way out ends in one of the two signals. A commit left
    // unanswered still restarted the scanner, so the dialog treats it as finished.
    FirmwareUpdate update(endpoint_, *this);
    const FirmwareUpdate::Outcome outcome =
        update.run(std::filesystem::u8path(firmwarePath.toStdString()));
    if (outcome == FirmwareUpdate::Outcome::Failed || outcome == FirmwareUpdate::Outcome::Stopped) {
        emit updateFailed();
    } else {
        emit updateCompleted();
    }
}

#include "gui/dialogs/UpdateFirmwareWorker.h"

#include <exception>
#include <memory>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include "gui/dialogs/Ipv4Text.h"
#include "sdk/tavi/device/Bootloader.h"
#include "sdk/tavi/transport/NetworkLocation.h"

UpdateFirmwareWorker::UpdateFirmwareWorker(const BootloaderEndpoint &bootloader, QObject *parent)
    : QObject(parent), endpoint_(bootloader) {}

void UpdateFirmwareWorker::info(const QString &message, bool append) {
    emit messageEvent(QtInfoMsg, message, append);
}

void UpdateFirmwareWorker::error(const QString &message) {
    emit messageEvent(QtFatalMsg, message, false);
}

bool UpdateFirmwareWorker::connectBootloader(tavi_sdk::Bootloader &bootloader) {
    bootloader.setTimeout(endpoint_.connectTimeoutMs);
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        info(QStringLiteral("."), true);
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            if (bootloader.open() == tavi_sdk::RESULT_OK) {
                break;
            }
        } catch (const std::exception &) {
            // A socket that cannot be made counts as a failed attempt.
        }
        // The scanner is still rebooting: a refused connection comes back at once, so each
        // attempt takes its full time-out and the sixteen attempts span the whole boot.
        const qint64 rest = endpoint_.connectTimeoutMs - elapsed.elapsed();
        if (attempt + 1 < kConnectAttempts && rest > 0) {
            QThread::msleep(static_cast<unsigned long>(rest));
        }
    }
    return bootloader.isOpened();
}

bool UpdateFirmwareWorker::sendReboot(tavi_sdk::DeviceBase &device) {
    // The request has no answer; it went out when the session numbered it.
    const int before = device.session().lastRequestId();
    device.reboot();
    return device.session().lastRequestId() != before;
}

void UpdateFirmwareWorker::startUpdate(QString firmwarePath) {
    // Nothing may escape into the event loop: every way out ends in one of the two signals.
    try {
        const tavi_sdk::NetworkLocation location(ipv4_text::parse(endpoint_.address),
                                                 qToBigEndian(endpoint_.port));
        auto bootloader = std::make_unique<tavi_sdk::Bootloader>(location);

        info(QStringLiteral("Contacting bootloader (%1)").arg(endpoint_.address));
        if (!connectBootloader(*bootloader)) {
            error(
                QStringLiteral("Failed to connect to bootloader. Please check your network "
                               "setup"));
            emit updateFailed();
            return;
        }
        info(QStringLiteral("done"), true);

        QFile file(firmwarePath);
        if (!file.open(QIODevice::ReadOnly)) {
            error(QStringLiteral("Unable to open %1").arg(firmwarePath));
            emit updateFailed();
            return;
        }

        QCryptographicHash hash(QCryptographicHash::Md5);
        bootloader->setTimeout(kUpdateTimeoutMs);
        info(QStringLiteral("Preparing device for firmware update..."));

        bool written = false;
        try {
            if (bootloader->beginUpdate() == tavi_sdk::RESULT_OK) {
                info(QStringLiteral("done"), true);
                info(QStringLiteral("Writing firmware to device"));
                written = true;
                while (written && !file.atEnd()) {
                    const QByteArray piece = file.read(kPieceSize);
                    if (piece.isEmpty() ||
                        bootloader->writeData(
                            reinterpret_cast<const std::uint8_t *>(piece.constData()),
                            piece.size()) != tavi_sdk::RESULT_OK) {
                        written = false;
                        break;
                    }
                    hash.addData(piece);
                    info(QStringLiteral("."), true);
                }
                if (written && bootloader->endUpdate() != tavi_sdk::RESULT_OK) {
                    written = false;
                }
            }
        } catch (const std::exception &) {
            written = false;
        }
        if (!written) {
            error(QStringLiteral("Failed to write firmware data to device"));
            emit updateFailed();
            return;
        }

        const QByteArray digest = hash.result();
        bool matches = false;
        if (bootloader->verifyHash(reinterpret_cast<const std::uint8_t *>(digest.constData()),
                                   matches) != tavi_sdk::RESULT_OK ||
            !matches) {
            error(QStringLiteral("Firmware verification failed"));
            emit updateFailed();
            return;
        }

        // A commit the bootloader refused leaves the old firmware in place: the scanner stays in
        // its bootloader, so that the operator can try again.
        const int committed = bootloader->commitUpdate();
        if (committed == tavi_sdk::RESULT_TIMED_OUT) {
            // No answer: the image may or may not be in place. The scanner is restarted all
            // the same, and only its firmware version after the restart tells.
            if (sendReboot(*bootloader)) {
                error(
                    QStringLiteral("The device did not acknowledge the firmware commit. It was "
                                   "restarted; check its firmware version after the restart"));
            } else {
                error(
                    QStringLiteral("The device did not acknowledge the firmware commit and "
                                   "could not be restarted. Restart it and check its firmware "
                                   "version"));
            }
            emit updateCompleted();
            return;
        }
        if (committed != tavi_sdk::RESULT_OK) {
            error(QStringLiteral("Failed to commit firmware update"));
            emit updateFailed();
            return;
        }
        bootloader->reboot();
        info(QStringLiteral("Firmware updated successfully"));
        emit updateCompleted();
    } catch (const std::exception &e) {
        error(QStringLiteral("Firmware update aborted: %1").arg(QString::fromLocal8Bit(e.what())));
        emit updateFailed();
    }
}

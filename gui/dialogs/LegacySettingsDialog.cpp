#include "gui/dialogs/LegacySettingsDialog.h"

#include <string>

#include <QtEndian>

#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/Ipv4Text.h"
#include "gui/dialogs/LegacySettingsDialogForm.h"
#include "sdk/orva20/device/Device.h"

LegacySettingsDialog::LegacySettingsDialog(orva20_sdk::Device *device, QWidget *parent)
    : QDialog(parent), ui(new Ui::LegacySettingsDialog), device_(device) {
    ui->setupUi(this);
}

LegacySettingsDialog::~LegacySettingsDialog() {
    delete ui;
}

std::uint16_t LegacySettingsDialog::parsePort(const QString &text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulating modulo 65536 gives the same result as reducing the whole number.
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        value = (value * 10 + static_cast<std::uint32_t>(c.unicode() - '0')) & 0xFFFFu;
    }
    if (negative) {
        value = (0x10000u - value) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(value);
}

void LegacySettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        readDevice();
    }
}

void LegacySettingsDialog::readDevice() {
    const BusyCursor busy;
    // The USB-attached model is the B variant, the LAN-attached one the C variant.
    const std::string location = device_->location().toString();
    ui->modelLabel->setText(location.find("USB") != std::string::npos ? QStringLiteral("ORVA-20B")
                                                                      : QStringLiteral("ORVA-20C"));

    std::string serial;
    if (device_->getSerialNumber(serial)) {
        ui->serialLabel->setText(QString::fromLatin1(serial.c_str()));
    }

    if (device_->getNetworkAddress(address_)) {
        ui->networkAddressLineEdit->setText(ipv4_text::format(address_));
    }
    if (device_->getSubnetMask(subnetMask_)) {
        ui->subnetMaskLineEdit->setText(ipv4_text::format(subnetMask_));
    }
    if (device_->getPeerAddress(peerAddress_)) {
        ui->peerAddressLineEdit->setText(ipv4_text::format(peerAddress_));
    }
    if (device_->getDataChannelPort(dataChannelPort_)) {
        ui->dataChannelPortLineEdit->setText(QString::number(qFromBigEndian(dataChannelPort_)));
    }
}

void LegacySettingsDialog::accept() {
    bool reboot = false;
    {
        const BusyCursor busy;

        const std::uint32_t newAddress = ipv4_text::parse(ui->networkAddressLineEdit->text());
        if (newAddress != 0 && newAddress != 0xFFFFFFFFu && newAddress != address_) {
            device_->setNetworkAddress(newAddress);
            reboot = true;
        }
        const std::uint32_t newMask = ipv4_text::parse(ui->subnetMaskLineEdit->text());
        if (newMask != 0 && newMask != 0xFFFFFFFFu && newMask != subnetMask_) {
            device_->setSubnetMask(newMask);
            reboot = true;
        }
        // The peer may be the broadcast address, so all ones is written here.
        const std::uint32_t newPeer = ipv4_text::parse(ui->peerAddressLineEdit->text());
        if (newPeer != 0 && newPeer != peerAddress_) {
            device_->setPeerAddress(newPeer);
            reboot = true;
        }
        const std::uint16_t newPort = qToBigEndian(parsePort(ui->dataChannelPortLineEdit->text()));
        if (newPort != dataChannelPort_) {
            device_->setDataChannelPort(newPort);
            reboot = true;
        }
    }

    // Closed before the reboot question: the question's event loop may destroy the item and
    // with it this dialog, so nothing here runs after the signal.
    QDialog::accept();
    if (reboot) {
        emit rebootPending();
    }
}

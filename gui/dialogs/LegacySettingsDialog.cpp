#include "gui/dialogs/LegacySettingsDialog.h"

#include <QtCore/QtEndian>
#include <memory>
#include <string>

#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/Ipv4Text.h"
#include "gui/dialogs/LegacySettingsDialogForm.h"
#include "sdk/orva20/device/Device.h"

LegacySettingsDialog::LegacySettingsDialog(orva20_sdk::Device *device, QWidget *parent)
    : QDialog(parent), ui(new Ui::LegacySettingsDialog), device(device) {
    ui->setupUi(this);
}

LegacySettingsDialog::~LegacySettingsDialog() {
    delete ui;
}

std::uint16_t LegacySettingsDialog::parsePort(const QString &text) {
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulating modulo 65536 gives the same result as reducing the whole number.
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = (value * 10 + static_cast<std::uint32_t>(c.unicode() - '0')) & 0xFFFFu;
    }
    if (negative)
        value = (0x10000u - value) & 0xFFFFu;
    return static_cast<std::uint16_t>(value);
}

void LegacySettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!loaded) {
        loaded = true;
        readDevice();
    }
}

void LegacySettingsDialog::readDevice() {
    const BusyCursor busy;
    // The USB-attached model is the B variant, the LAN-attached one the C variant.
    const std::string location = device->location().toString();
    ui->modelLabel->setText(location.find("USB") != std::string::npos ? QStringLiteral("ORVA-20B")
                                                                      : QStringLiteral("ORVA-20C"));

    std::string serial;
    if (device->getSerialNumber(serial))
        ui->serialLabel->setText(QString::fromLatin1(serial.c_str()));

    if (device->getNetworkAddress(address))
        ui->networkAddressLineEdit->setText(ipv4_text::format(address));
    if (device->getSubnetMask(subnet_mask))
        ui->subnetMaskLineEdit->setText(ipv4_text::format(subnet_mask));
    if (device->getPeerAddress(peer_address))
        ui->peerAddressLineEdit->setText(ipv4_text::format(peer_address));
    if (device->getDataChannelPort(data_channel_port))
        ui->dataChannelPortLineEdit->setText(QString::number(qFromBigEndian(data_channel_port)));
}

void LegacySettingsDialog::accept() {
    bool reboot = false;
    auto busy = std::make_unique<BusyCursor>();

    const std::uint32_t new_address = ipv4_text::parse(ui->networkAddressLineEdit->text());
    if (new_address != 0 && new_address != 0xFFFFFFFFu && new_address != address) {
        device->setNetworkAddress(new_address);
        reboot = true;
    }
    const std::uint32_t new_mask = ipv4_text::parse(ui->subnetMaskLineEdit->text());
    if (new_mask != 0 && new_mask != 0xFFFFFFFFu && new_mask != subnet_mask) {
        device->setSubnetMask(new_mask);
        reboot = true;
    }
    // The peer may be the broadcast address, so all ones is written here.
    const std::uint32_t new_peer = ipv4_text::parse(ui->peerAddressLineEdit->text());
    if (new_peer != 0 && new_peer != peer_address) {
        device->setPeerAddress(new_peer);
        reboot = true;
    }
    const std::uint16_t new_port = qToBigEndian(parsePort(ui->dataChannelPortLineEdit->text()));
    if (new_port != data_channel_port) {
        device->setDataChannelPort(new_port);
        reboot = true;
    }
    busy.reset();

    // Closed before the reboot question: the question's event loop may destroy the item and
    // with it this dialog, so nothing here runs after the signal.
    QDialog::accept();
    if (reboot)
        emit rebootPending();
}

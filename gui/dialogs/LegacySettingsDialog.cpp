#include "gui/dialogs/LegacySettingsDialog.h"

#include <functional>
#include <string>
#include <vector>

#include <QtEndian>

#include "core/settings/SettingCatalogue.h"
#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/FieldCheck.h"
#include "gui/dialogs/LegacySettingsDialogForm.h"
#include "gui/dialogs/WriteFailureReport.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/device/ModelName.h"

LegacySettingsDialog::LegacySettingsDialog(orva20_sdk::Device *device, QWidget *parent)
    : QDialog(parent), ui(new Ui::LegacySettingsDialog), device_(device) {
    ui->setupUi(this);
}

LegacySettingsDialog::~LegacySettingsDialog() {
    delete ui;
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
    ui->modelLabel->setText(
        QString::fromLatin1(orva20_sdk::modelName(location.find("USB") != std::string::npos)));

    std::string serial;
    if (device_->getSerialNumber(serial)) {
        ui->serialLabel->setText(QString::fromLatin1(serial.c_str()));
    }

    if (device_->getNetworkAddress(address_)) {
        ui->networkAddressLineEdit->setText(field_check::dotted(address_));
    }
    if (device_->getSubnetMask(subnetMask_)) {
        ui->subnetMaskLineEdit->setText(field_check::dotted(subnetMask_));
    }
    if (device_->getPeerAddress(peerAddress_)) {
        ui->peerAddressLineEdit->setText(field_check::dotted(peerAddress_));
    }
    if (device_->getDataChannelPort(dataChannelPort_)) {
        portRead_ = true;
        ui->dataChannelPortLineEdit->setText(QString::number(qFromBigEndian(dataChannelPort_)));
    }
}

void LegacySettingsDialog::accept() {
    using field_check::Outcome;
    namespace e = legacy_entry;
    struct Pending {
        QLineEdit *field;
        const char *what;
        std::function<bool()> write;
    };
    std::vector<Pending> writes;
    bool refused = false;

    // Every field is checked before anything is sent; only changed fields are written.
    auto address = [&](QLineEdit *field, const char *entry, const char *what,
                       std::uint32_t baseline, bool (orva20_sdk::Device::*set)(std::uint32_t)) {
        std::uint32_t value = 0;
        switch (field_check::address(field, setting_catalogue::entry(Legacy, entry), value)) {
            case Outcome::Refused:
                refused = true;
                break;
            case Outcome::Valid:
                if (value != baseline) {
                    writes.push_back(
                        {field, what, [this, set, value] { return (device_->*set)(value); }});
                }
                break;
            case Outcome::Blank:
                break;
        }
    };
    address(ui->networkAddressLineEdit, e::kNetworkAddress, "IP address", address_,
            &orva20_sdk::Device::setNetworkAddress);
    address(ui->subnetMaskLineEdit, e::kSubnetMask, "subnet mask", subnetMask_,
            &orva20_sdk::Device::setSubnetMask);
    address(ui->peerAddressLineEdit, e::kPeerAddress, "peer address", peerAddress_,
            &orva20_sdk::Device::setPeerAddress);
    // A field the read left empty stays out of the way; one the operator emptied is refused.
    if (portRead_ || !ui->dataChannelPortLineEdit->text().isEmpty()) {
        std::uint16_t port = 0;
        if (field_check::port(ui->dataChannelPortLineEdit,
                              setting_catalogue::entry(Legacy, e::kDataPort), port)) {
            if (port != dataChannelPort_) {
                writes.push_back({ui->dataChannelPortLineEdit, "data port",
                                  [this, port] { return device_->setDataChannelPort(port); }});
            }
        } else {
            refused = true;
        }
    }
    if (refused) {
        field_check::focusFirstRefused(this);
        return;
    }

    {
        const BusyCursor busy;
        for (const Pending &write : writes) {
            if (!write.write()) {
                // What was written before stays stored on the scanner; OK again writes the
                // rest once the cause is mended.
                reportWriteFailure(
                    this, tr("The %1 was not written: the scanner refused it or did not answer. "
                             "Settings after it were not written.")
                              .arg(QLatin1String(write.what)));
                return;
            }
        }
    }

    // Closed before the reboot question: the question's event loop may destroy the item and
    // with it this dialog, so nothing here runs after the signal. The scanner stores each value
    // as it takes it, so anything written asks for the reboot.
    QDialog::accept();
    if (!writes.empty()) {
        emit rebootPending();
    }
}

#include "gui/dialogs/TaviSettingsDialog.h"

#include <string>

#include <QtEndian>

#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/Ipv4Text.h"
#include "gui/dialogs/TaviSettingsDialogForm.h"
#include "sdk/tavi/device/Device.h"

namespace {

const int kScanFrequencies[] = {10, 15, 20, 25, 30};

// Scan frequency needs this firmware or newer; the transport settings need the next one.
const std::string kScanFrequencyFirmware = "0102";
const std::string kTransportFirmware = "0201";

bool isScanFrequency(int hz) {
    for (int f : kScanFrequencies) {
        if (f == hz) {
            return true;
        }
    }
    return false;
}

}  // namespace

TaviSettingsDialog::TaviSettingsDialog(tavi_sdk::Device *device, QWidget *parent)
    : QDialog(parent), ui(new Ui::TaviSettingsDialog), device_(device) {
    ui->setupUi(this);
    connect(ui->normalTransportModeRadioButton, SIGNAL(clicked()), this,
            SLOT(onNormalTransportModeRadioButtonClicked()));
    connect(ui->oobTransportModeRadioButton, SIGNAL(clicked()), this,
            SLOT(onOobModeRadioButtonClicked()));
    connect(ui->enableShadowFilterCheckBox, SIGNAL(toggled(bool)), this,
            SLOT(onEnableShadowFilterCheckBoxToggled(bool)));
    connect(ui->shadowFilterStrengthSlider, SIGNAL(valueChanged(int)), this,
            SLOT(onShadowFilterStrengthSliderValueChanged(int)));
}

TaviSettingsDialog::~TaviSettingsDialog() {
    delete ui;
}

void TaviSettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Read once: a later show (the window restored from the task bar) must not take the
    // previewed filter values as the new baseline.
    if (!loaded_) {
        loaded_ = true;
        readDevice();
    }
}

void TaviSettingsDialog::readDevice() {
    const BusyCursor busy;
    std::string text;
    if (device_->queryModel(text) == tavi_sdk::RESULT_OK && !text.empty()) {
        ui->modelLabel->setText(QString::fromLatin1(text.c_str()));
    }
    text.clear();
    if (device_->querySerial(text) == tavi_sdk::RESULT_OK && !text.empty()) {
        ui->serialLabel->setText(QString::fromLatin1(text.c_str()));
    }
    std::string firmware;
    if (device_->queryFirmwareVersion(firmware) == tavi_sdk::RESULT_OK && !firmware.empty()) {
        ui->firmwareVersionLabel->setText(QString::fromLatin1(firmware.c_str()));
    } else {
        firmware.clear();
    }
    text.clear();
    if (device_->queryHardwareVersion(text) == tavi_sdk::RESULT_OK && !text.empty()) {
        ui->hardwareVersionLabel->setText(QString::fromLatin1(text.c_str()));
    }

    if (device_->getIpv4Address(address_) == tavi_sdk::RESULT_OK) {
        ui->networkAddressLineEdit->setText(ipv4_text::format(address_));
    }
    if (device_->getIpv4Subnet(subnetMask_) == tavi_sdk::RESULT_OK) {
        ui->subnetMaskLineEdit->setText(ipv4_text::format(subnetMask_));
    }

    for (int f : kScanFrequencies) {
        ui->scanFrequencyComboBox->addItem(QStringLiteral("%1 Hz").arg(f), f);
    }
    ui->scanFrequencyComboBox->setCurrentIndex(ui->scanFrequencyComboBox->findData(15));
    ui->scanFrequencyComboBox->setEnabled(false);
    if (firmware >= kScanFrequencyFirmware &&
        device_->getScanFrequency(scanFrequency_) == tavi_sdk::RESULT_OK) {
        const int index = ui->scanFrequencyComboBox->findData(scanFrequency_);
        if (index >= 0) {
            ui->scanFrequencyComboBox->setCurrentIndex(index);
            ui->scanFrequencyComboBox->setEnabled(true);
        }
    }

    ui->normalTransportModeRadioButton->setChecked(true);
    ui->transportModeGroupBox->setEnabled(false);
    if (firmware >= kTransportFirmware &&
        device_->getOobEnabled(oobEnabled_) == tavi_sdk::RESULT_OK &&
        device_->getOobTargetPort(oobTargetPort_) == tavi_sdk::RESULT_OK) {
        if (oobEnabled_) {
            ui->oobTransportModeRadioButton->setChecked(true);
        } else {
            ui->normalTransportModeRadioButton->setChecked(true);
        }
        ui->oobTargetPortLineEdit->setText(QString::number(qFromBigEndian(oobTargetPort_)));
        ui->transportModeGroupBox->setEnabled(true);
        ui->oobTargetPortLineEdit->setEnabled(oobEnabled_);
    }

    // A value that differs from the widget passes through the preview slot, so the device
    // receives back what it reported.
    if (device_->getShadowFilterEnabled(shadowFilterEnabled_) == tavi_sdk::RESULT_OK) {
        ui->enableShadowFilterCheckBox->setChecked(shadowFilterEnabled_);
        ui->shadowFilterStrengthSlider->setEnabled(shadowFilterEnabled_);
    }
    if (device_->getShadowFilterStrength(shadowFilterStrength_) == tavi_sdk::RESULT_OK) {
        ui->shadowFilterStrengthSlider->setValue(shadowFilterStrength_);
        ui->shadowFilterStrengthLabel->setText(
            QString::number(ui->shadowFilterStrengthSlider->value()));
    }
}

void TaviSettingsDialog::onNormalTransportModeRadioButtonClicked() {
    ui->oobTargetPortLineEdit->setEnabled(false);
}

void TaviSettingsDialog::onOobModeRadioButtonClicked() {
    ui->oobTargetPortLineEdit->setEnabled(true);
}

void TaviSettingsDialog::onEnableShadowFilterCheckBoxToggled(bool checked) {
    const BusyCursor busy;
    device_->setShadowFilterEnabled(checked);
    ui->shadowFilterStrengthSlider->setEnabled(checked);
}

void TaviSettingsDialog::onShadowFilterStrengthSliderValueChanged(int value) {
    const BusyCursor busy;
    device_->setShadowFilterStrength(value);
    ui->shadowFilterStrengthLabel->setText(QString::number(value));
}

void TaviSettingsDialog::accept() {
    bool reboot = false;
    {
        const BusyCursor busy;

        const std::uint32_t newAddress = ipv4_text::parse(ui->networkAddressLineEdit->text());
        if (newAddress != 0 && newAddress != 0xFFFFFFFFu && newAddress != address_) {
            device_->setIpv4Address(newAddress);
            reboot = true;
        }
        const std::uint32_t newMask = ipv4_text::parse(ui->subnetMaskLineEdit->text());
        if (newMask != 0 && newMask != 0xFFFFFFFFu && newMask != subnetMask_) {
            device_->setIpv4Subnet(newMask);
            reboot = true;
        }

        if (ui->transportModeGroupBox->isEnabled()) {
            const bool newOob = ui->oobTransportModeRadioButton->isChecked();
            if (newOob != oobEnabled_) {
                device_->setOobEnabled(newOob);
                reboot = true;
            }
            bool ok = false;
            ushort port = ui->oobTargetPortLineEdit->text().toUShort(&ok);
            if (!ok) {
                port = 0;
            }
            const std::uint16_t newPort = qToBigEndian(static_cast<std::uint16_t>(port));
            if (newPort != oobTargetPort_) {
                device_->setOobTargetPort(newPort);
                reboot = true;
            }
        }

        if (ui->scanFrequencyComboBox->isEnabled()) {
            const int newFrequency = ui->scanFrequencyComboBox->currentData().toInt();
            if (newFrequency != scanFrequency_ && isScanFrequency(newFrequency)) {
                device_->setScanFrequency(newFrequency);
                reboot = true;
            }
        }

        if (ui->enableShadowFilterCheckBox->isChecked() != shadowFilterEnabled_ ||
            ui->shadowFilterStrengthSlider->value() != shadowFilterStrength_ || reboot) {
            device_->persistSettings();
        }
    }

    // Closed before the reboot question: the question's event loop may destroy the item and
    // with it this dialog, so nothing here runs after the signal.
    QDialog::accept();
    if (reboot) {
        emit rebootPending();
    }
}

void TaviSettingsDialog::reject() {
    {
        const BusyCursor busy;
        if (ui->enableShadowFilterCheckBox->isChecked() != shadowFilterEnabled_) {
            device_->setShadowFilterEnabled(shadowFilterEnabled_);
        }
        if (ui->shadowFilterStrengthSlider->value() != shadowFilterStrength_) {
            device_->setShadowFilterStrength(shadowFilterStrength_);
        }
    }
    QDialog::reject();
}

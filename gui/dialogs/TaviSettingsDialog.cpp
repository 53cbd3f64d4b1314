#include "gui/dialogs/TaviSettingsDialog.h"

#include <QtCore/QtEndian>
#include <memory>
#include <string>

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
    for (int f : kScanFrequencies)
        if (f == hz)
            return true;
    return false;
}

}  // namespace

TaviSettingsDialog::TaviSettingsDialog(tavi_sdk::Device *device, QWidget *parent)
    : QDialog(parent), ui(new Ui::TaviSettingsDialog), device(device) {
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
    if (!loaded) {
        loaded = true;
        readDevice();
    }
}

void TaviSettingsDialog::readDevice() {
    const BusyCursor busy;
    std::string text;
    if (device->queryModel(text) == tavi_sdk::RESULT_OK && !text.empty())
        ui->modelLabel->setText(QString::fromLatin1(text.c_str()));
    text.clear();
    if (device->querySerial(text) == tavi_sdk::RESULT_OK && !text.empty())
        ui->serialLabel->setText(QString::fromLatin1(text.c_str()));
    std::string firmware;
    if (device->queryFirmwareVersion(firmware) == tavi_sdk::RESULT_OK && !firmware.empty())
        ui->firmwareVersionLabel->setText(QString::fromLatin1(firmware.c_str()));
    else
        firmware.clear();
    text.clear();
    if (device->queryHardwareVersion(text) == tavi_sdk::RESULT_OK && !text.empty())
        ui->hardwareVersionLabel->setText(QString::fromLatin1(text.c_str()));

    if (device->getIpv4Address(address) == tavi_sdk::RESULT_OK)
        ui->networkAddressLineEdit->setText(ipv4_text::format(address));
    if (device->getIpv4Subnet(subnet_mask) == tavi_sdk::RESULT_OK)
        ui->subnetMaskLineEdit->setText(ipv4_text::format(subnet_mask));

    for (int f : kScanFrequencies)
        ui->scanFrequencyComboBox->addItem(QStringLiteral("%1 Hz").arg(f), f);
    ui->scanFrequencyComboBox->setCurrentIndex(ui->scanFrequencyComboBox->findData(15));
    ui->scanFrequencyComboBox->setEnabled(false);
    if (firmware >= kScanFrequencyFirmware &&
        device->getScanFrequency(scan_frequency) == tavi_sdk::RESULT_OK) {
        const int index = ui->scanFrequencyComboBox->findData(scan_frequency);
        if (index >= 0) {
            ui->scanFrequencyComboBox->setCurrentIndex(index);
            ui->scanFrequencyComboBox->setEnabled(true);
        }
    }

    ui->normalTransportModeRadioButton->setChecked(true);
    ui->transportModeGroupBox->setEnabled(false);
    if (firmware >= kTransportFirmware &&
        device->getOobEnabled(oob_enabled) == tavi_sdk::RESULT_OK &&
        device->getOobTargetPort(oob_target_port) == tavi_sdk::RESULT_OK) {
        if (oob_enabled)
            ui->oobTransportModeRadioButton->setChecked(true);
        else
            ui->normalTransportModeRadioButton->setChecked(true);
        ui->oobTargetPortLineEdit->setText(QString::number(qFromBigEndian(oob_target_port)));
        ui->transportModeGroupBox->setEnabled(true);
        ui->oobTargetPortLineEdit->setEnabled(oob_enabled);
    }

    // A value that differs from the widget passes through the preview slot, so the device
    // receives back what it reported.
    if (device->getShadowFilterEnabled(shadow_filter_enabled) == tavi_sdk::RESULT_OK) {
        ui->enableShadowFilterCheckBox->setChecked(shadow_filter_enabled);
        ui->shadowFilterStrengthSlider->setEnabled(shadow_filter_enabled);
    }
    if (device->getShadowFilterStrength(shadow_filter_strength) == tavi_sdk::RESULT_OK) {
        ui->shadowFilterStrengthSlider->setValue(shadow_filter_strength);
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
    device->setShadowFilterEnabled(checked);
    ui->shadowFilterStrengthSlider->setEnabled(checked);
}

void TaviSettingsDialog::onShadowFilterStrengthSliderValueChanged(int value) {
    const BusyCursor busy;
    device->setShadowFilterStrength(value);
    ui->shadowFilterStrengthLabel->setText(QString::number(value));
}

void TaviSettingsDialog::accept() {
    bool reboot = false;
    auto busy = std::make_unique<BusyCursor>();

    const std::uint32_t new_address = ipv4_text::parse(ui->networkAddressLineEdit->text());
    if (new_address != 0 && new_address != 0xFFFFFFFFu && new_address != address) {
        device->setIpv4Address(new_address);
        reboot = true;
    }
    const std::uint32_t new_mask = ipv4_text::parse(ui->subnetMaskLineEdit->text());
    if (new_mask != 0 && new_mask != 0xFFFFFFFFu && new_mask != subnet_mask) {
        device->setIpv4Subnet(new_mask);
        reboot = true;
    }

    if (ui->transportModeGroupBox->isEnabled()) {
        const bool new_oob = ui->oobTransportModeRadioButton->isChecked();
        if (new_oob != oob_enabled) {
            device->setOobEnabled(new_oob);
            reboot = true;
        }
        bool ok = false;
        ushort port = ui->oobTargetPortLineEdit->text().toUShort(&ok);
        if (!ok)
            port = 0;
        const std::uint16_t new_port = qToBigEndian(static_cast<std::uint16_t>(port));
        if (new_port != oob_target_port) {
            device->setOobTargetPort(new_port);
            reboot = true;
        }
    }

    if (ui->scanFrequencyComboBox->isEnabled()) {
        const int new_frequency = ui->scanFrequencyComboBox->currentData().toInt();
        if (new_frequency != scan_frequency && isScanFrequency(new_frequency)) {
            device->setScanFrequency(new_frequency);
            reboot = true;
        }
    }

    if (ui->enableShadowFilterCheckBox->isChecked() != shadow_filter_enabled ||
        ui->shadowFilterStrengthSlider->value() != shadow_filter_strength || reboot)
        device->persistSettings();
    busy.reset();

    // Closed before the reboot question: the question's event loop may destroy the item and
    // with it this dialog, so nothing here runs after the signal.
    QDialog::accept();
    if (reboot)
        emit rebootPending();
}

void TaviSettingsDialog::reject() {
    auto busy = std::make_unique<BusyCursor>();
    if (ui->enableShadowFilterCheckBox->isChecked() != shadow_filter_enabled)
        device->setShadowFilterEnabled(shadow_filter_enabled);
    if (ui->shadowFilterStrengthSlider->value() != shadow_filter_strength)
        device->setShadowFilterStrength(shadow_filter_strength);
    busy.reset();
    QDialog::reject();
}

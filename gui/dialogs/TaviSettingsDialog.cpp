#include "gui/dialogs/TaviSettingsDialog.h"

#include <functional>
#include <string>
#include <vector>

#include <QtEndian>

#include "core/FailureReason.h"
#include "core/settings/SettingCatalogue.h"
#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/FieldCheck.h"
#include "gui/dialogs/TaviSettingsDialogForm.h"
#include "gui/dialogs/WriteFailureReport.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/device/SettingEntries.h"

namespace {

// Shortens catalogue lookups to the one device family this dialog serves.
const SettingDescription &described(const char *entry) {
    return setting_catalogue::entry(Tavi, entry);
}

}  // namespace

TaviSettingsDialog::TaviSettingsDialog(tavi_sdk::Device *device, QWidget *parent)
    : QDialog(parent), ui(new Ui::TaviSettingsDialog), device_(device) {
    ui->setupUi(this);
    // clicked() fires for the user's clicks but not for setChecked(), so readDevice has to set the
    // port field's enabled state itself.
    connect(ui->normalTransportModeRadioButton, SIGNAL(clicked()), this,
            SLOT(onNormalTransportModeRadioButtonClicked()));
    connect(ui->oobTransportModeRadioButton, SIGNAL(clicked()), this,
            SLOT(onOobModeRadioButtonClicked()));
    // toggled() and valueChanged() also fire on changes made by code, so loading a value that
    // differs from the widget reaches the device.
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

// Meant to run once: a second pass would append the frequency choices again and replace the
// baselines that OK and Cancel compare against.
void TaviSettingsDialog::readDevice() {
    const BusyCursor busy;
    std::string text;
    if (device_->queryModel(text) == tavi_sdk::RESULT_OK && !text.empty()) {
        ui->modelLabel->setText(QString::fromLatin1(text.c_str()));
    }
    // The string is reused, so it is emptied to keep the previous answer from passing for this
    // one.
    text.clear();
    if (device_->querySerial(text) == tavi_sdk::RESULT_OK && !text.empty()) {
        ui->serialLabel->setText(QString::fromLatin1(text.c_str()));
    }
    // Kept apart from text because the availability checks further down need it.
    std::string firmware;
    if (device_->queryFirmwareVersion(firmware) == tavi_sdk::RESULT_OK && !firmware.empty()) {
        ui->firmwareVersionLabel->setText(QString::fromLatin1(firmware.c_str()));
    } else {
        // Leaves no partial answer behind for those checks to work with.
        firmware.clear();
    }
    text.clear();
    if (device_->queryHardwareVersion(text) == tavi_sdk::RESULT_OK && !text.empty()) {
        ui->hardwareVersionLabel->setText(QString::fromLatin1(text.c_str()));
    }

    if (device_->getIpv4Address(address_) == tavi_sdk::RESULT_OK) {
        ui->networkAddressLineEdit->setText(field_check::dotted(address_));
    }
    if (device_->getIpv4Subnet(subnetMask_) == tavi_sdk::RESULT_OK) {
        ui->subnetMaskLineEdit->setText(field_check::dotted(subnetMask_));
    }

    const SettingDescription &frequency = described(tavi_sdk::entry::kScanFrequency);
    // The number is stored as item data, so lookups and accept() work with it and do not parse the
    // "Hz" caption.
    for (long f : frequency.choices) {
        ui->scanFrequencyComboBox->addItem(QStringLiteral("%1 Hz").arg(f), static_cast<int>(f));
    }
    // A provisional choice, with the box disabled until the device's own frequency is known.
    // findData() gives -1 if 15 is not offered, which leaves nothing selected.
    ui->scanFrequencyComboBox->setCurrentIndex(ui->scanFrequencyComboBox->findData(15));
    ui->scanFrequencyComboBox->setEnabled(false);
    // The availability test comes first, so the device is not asked when the firmware does not
    // offer the setting.
    if (frequency.availableOn(firmware) &&
        device_->getScanFrequency(scanFrequency_) == tavi_sdk::RESULT_OK) {
        const int index = ui->scanFrequencyComboBox->findData(scanFrequency_);
        // A frequency outside the offered choices leaves the box disabled, and accept() skips a
        // disabled box, so OK does not overwrite that value.
        if (index >= 0) {
            ui->scanFrequencyComboBox->setCurrentIndex(index);
            ui->scanFrequencyComboBox->setEnabled(true);
        }
    }

    ui->normalTransportModeRadioButton->setChecked(true);
    ui->transportModeGroupBox->setEnabled(false);
    // Both settings must be available and both reads must succeed; otherwise the group stays
    // disabled and accept() leaves transport mode and port alone.
    if (described(tavi_sdk::entry::kOobEnabled).availableOn(firmware) &&
        described(tavi_sdk::entry::kOobTargetPort).availableOn(firmware) &&
        device_->getOobEnabled(oobEnabled_) == tavi_sdk::RESULT_OK &&
        device_->getOobTargetPort(oobTargetPort_) == tavi_sdk::RESULT_OK) {
        if (oobEnabled_) {
            ui->oobTransportModeRadioButton->setChecked(true);
        } else {
            ui->normalTransportModeRadioButton->setChecked(true);
        }
        // The port is held in network byte order and converted for display. Port 8080 is 0x1F90;
        // read unconverted on a little-endian machine it would appear as 0x901F, or 36895.
        ui->oobTargetPortLineEdit->setText(QString::number(qFromBigEndian(oobTargetPort_)));
        ui->transportModeGroupBox->setEnabled(true);
        ui->oobTargetPortLineEdit->setEnabled(oobEnabled_);
    }

    // A value that differs from the widget passes through the preview slot, so the device
    // receives back what it reported.
    if (device_->getShadowFilterEnabled(shadowFilterEnabled_) == tavi_sdk::RESULT_OK) {
        ui->enableShadowFilterCheckBox->setChecked(shadowFilterEnabled_);
        // Set explicitly because toggled() does not fire when the box already had this state.
        ui->shadowFilterStrengthSlider->setEnabled(shadowFilterEnabled_);
    }
    if (device_->getShadowFilterStrength(shadowFilterStrength_) == tavi_sdk::RESULT_OK) {
        ui->shadowFilterStrengthSlider->setValue(shadowFilterStrength_);
        // Likewise covers a strength equal to the slider's current value, for which the slot does
        // not run.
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

// Changes the device immediately but not the baseline, so accept() can tell that something needs
// storing and reject() can undo it.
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
    using field_check::Outcome;
    namespace e = tavi_sdk::entry;
    struct Pending {
        const char *what;
        std::function<int()> write;
        const char *entry;  // its catalogue entry tells whether it needs a reboot
    };
    std::vector<Pending> writes;
    bool refused = false;

    // Every field is checked before anything is sent; only changed values are written.
    auto address = [&](QLineEdit *field, const char *entry, const char *what,
                       std::uint32_t baseline, int (tavi_sdk::Device::*set)(std::uint32_t)) {
        std::uint32_t value = 0;
        switch (field_check::address(field, described(entry), value)) {
            case Outcome::Refused:
                refused = true;
                break;
            case Outcome::Valid:
                if (value != baseline) {
                    writes.push_back(
                        {what, [this, set, value] { return (device_->*set)(value); }, entry});
                }
                break;
            case Outcome::Blank:
                break;
        }
    };
    address(ui->networkAddressLineEdit, e::kIpv4Address, "IP address", address_,
            &tavi_sdk::Device::setIpv4Address);
    address(ui->subnetMaskLineEdit, e::kIpv4Subnet, "subnet mask", subnetMask_,
            &tavi_sdk::Device::setIpv4Subnet);

    if (ui->transportModeGroupBox->isEnabled()) {
        const bool newOob = ui->oobTransportModeRadioButton->isChecked();
        if (newOob != oobEnabled_) {
            writes.push_back({"transport mode",
                              [this, newOob] { return device_->setOobEnabled(newOob); },
                              e::kOobEnabled});
        }
        // The port is written whenever it changed, in either mode.
        std::uint16_t port = 0;
        if (!field_check::port(ui->oobTargetPortLineEdit, described(e::kOobTargetPort), port)) {
            refused = true;
        } else if (port != oobTargetPort_) {
            writes.push_back({"target port",
                              [this, port] { return device_->setOobTargetPort(port); },
                              e::kOobTargetPort});
        }
    }

    if (ui->scanFrequencyComboBox->isEnabled()) {
        SettingValue frequency;
        frequency.number = ui->scanFrequencyComboBox->currentData().toInt();
        std::string reason;
        if (frequency.number != scanFrequency_ &&
            described(e::kScanFrequency).check(frequency, reason)) {
            const auto hz = static_cast<std::int32_t>(frequency.number);
            writes.push_back({"scan frequency",
                              [this, hz] { return device_->setScanFrequency(hz); },
                              e::kScanFrequency});
        }
    }
    if (refused) {
        field_check::focusFirstRefused(this);
        return;
    }

    // What the catalogue says applies only after a reboot makes the dialog offer one.
    bool reboot = false;
    for (const Pending &write : writes) {
        reboot = reboot || described(write.entry).needsReboot;
    }
    {
        const BusyCursor busy;
        for (const Pending &write : writes) {
            const int result = write.write();
            if (result != tavi_sdk::RESULT_OK) {
                // Nothing is stored: OK again writes it all once the cause is mended.
                reportWriteFailure(
                    this, tr("The %1 was not written: %2. Settings after it were "
                             "not written and nothing was stored.")
                              .arg(QLatin1String(write.what),
                                   QString::fromStdString(failure_reason::forTaviResult(result))));
                return;
            }
        }
        if (ui->enableShadowFilterCheckBox->isChecked() != shadowFilterEnabled_ ||
            ui->shadowFilterStrengthSlider->value() != shadowFilterStrength_ || !writes.empty()) {
            const int result = device_->persistSettings();
            if (result != tavi_sdk::RESULT_OK) {
                reportWriteFailure(
                    this, tr("The settings were not stored: %1. The scanner "
                             "forgets them when it reboots.")
                              .arg(QString::fromStdString(failure_reason::forTaviResult(result))));
                return;
            }
        }
    }

    // Closed before the reboot question: the question's event loop may destroy the item and
    // with it this dialog, so nothing here runs after the signal.
    QDialog::accept();
    if (reboot) {
        emit rebootPending();
    }
}

// Undoes the preview. Escape and the window's close button also arrive here through QDialog, so
// they restore the filter just as Cancel does.
void TaviSettingsDialog::reject() {
    {
        const BusyCursor busy;
        // The widgets mirror what was last sent, so a difference from the baseline shows that the
        // device needs the old value back. It is written directly, leaving the widgets as they
        // are.
        if (ui->enableShadowFilterCheckBox->isChecked() != shadowFilterEnabled_) {
            device_->setShadowFilterEnabled(shadowFilterEnabled_);
        }
        if (ui->shadowFilterStrengthSlider->value() != shadowFilterStrength_) {
            device_->setShadowFilterStrength(shadowFilterStrength_);
        }
    }
    QDialog::reject();
}

/*
 * Lets the user try a calibration offset live on the device. The first show reads the current
 * offset into offset_ and moves the slider; each slider change then goes to the device, OK
 * persists it and Cancel sends offset_ back.
 */
#include "gui/dialogs/LegacyInternalSettingsDialog.h"

#include <algorithm>

#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/LegacyInternalSettingsDialogForm.h"
#include "sdk/orva20/device/Device.h"

LegacyInternalSettingsDialog::LegacyInternalSettingsDialog(orva20_sdk::Device *device,
                                                           QWidget *parent)
    : QDialog(parent), ui(new Ui::LegacyInternalSettingsDialog), device_(device) {
    ui->setupUi(this);
    connect(ui->offsetSlider, SIGNAL(valueChanged(int)), this,
            SLOT(onOffsetSliderValueChanged(int)));
}

LegacyInternalSettingsDialog::~LegacyInternalSettingsDialog() {
    delete ui;
}

void LegacyInternalSettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A later show must not read again: it would replace the value Cancel returns to with one the
    // slider has set.
    if (loaded_) {
        return;
    }
    loaded_ = true;
    const BusyCursor busy;
    // A non-zero offset passes through the slot, so the device receives it back (clamped to the
    // slider's range) and the label shows it.
    if (device_->getCalibrationOffset(offset_)) {
        // The cap keeps the conversion to int from turning negative.
        ui->offsetSlider->setValue(static_cast<int>(std::min<std::uint32_t>(offset_, 0x7FFFFFFF)));
    }
}

void LegacyInternalSettingsDialog::onOffsetSliderValueChanged(int value) {
    // May nest inside the cursor of showEvent(); override cursors stack, so the outer one stays.
    const BusyCursor busy;
    device_->setCalibrationOffset(static_cast<std::uint16_t>(value));
    ui->offsetLabel->setText(QString::number(value));
}

void LegacyInternalSettingsDialog::accept() {
    {
        const BusyCursor busy;
        device_->persistCalibrationOffset();
    }
    QDialog::accept();
}

// Escape and the window's close button also end up here through QDialog.
void LegacyInternalSettingsDialog::reject() {
    {
        const BusyCursor busy;
        device_->setCalibrationOffset(static_cast<std::uint16_t>(offset_));
    }
    QDialog::reject();
}

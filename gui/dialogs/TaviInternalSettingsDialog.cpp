/*
 * Shows and changes a newer-family scanner's internal settings live. The first show reads four
 * values from the device, keeps them as the baseline for Reset, loads them into the widgets and
 * starts the status timer. From then on a widget change goes through its slot straight to the
 * device, while the timer refreshes state and motor frequency. Reset writes the baseline back and
 * then brings the widgets in line.
 */
#include "gui/dialogs/TaviInternalSettingsDialog.h"

#include <string>

#include <QPushButton>
#include <QTimer>

#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/TaviInternalSettingsDialogForm.h"
#include "sdk/tavi/device/Device.h"

TaviInternalSettingsDialog::TaviInternalSettingsDialog(tavi_sdk::Device *device, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::TaviInternalSettingsDialog),
      timer_(new QTimer(this)),
      device_(device) {
    // Has to come first: the connections below dereference widgets that setupUi creates.
    ui->setupUi(this);
    move(0, 0);
    // The timer is connected here but started in showEvent, so polling does not begin before the
    // initial read.
    connect(timer_, SIGNAL(timeout()), this, SLOT(updateDeviceStatus()));
    connect(ui->backgroundIntensityThresholdSlider, SIGNAL(valueChanged(int)), this,
            SLOT(onBackgroundIntensityThresholdSliderValueChanged(int)));
    connect(ui->enableOutlierFilterCheckBox, SIGNAL(toggled(bool)), this,
            SLOT(onEnableOutlierFilterCheckBoxToggled(bool)));
    connect(ui->outlierFilterStrengthSlider, SIGNAL(valueChanged(int)), this,
            SLOT(onOutlierFilterStrengthSliderValueChanged(int)));
    connect(ui->enableCalibrationCheckBox, SIGNAL(toggled(bool)), this,
            SLOT(onEnableCalibrationCheckBoxToggled(bool)));
    // The Reset button's role triggers neither accepted() nor rejected() on the box, so its own
    // clicked() signal is used.
    connect(ui->buttonBox->button(QDialogButtonBox::Reset), SIGNAL(clicked()), this,
            SLOT(onResetButtonClicked()));
}

TaviInternalSettingsDialog::~TaviInternalSettingsDialog() {
    delete ui;
}

void TaviInternalSettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Read once: a later show (the window restored) must not replace the values Reset restores.
    if (loaded_) {
        return;
    }
    loaded_ = true;
    const BusyCursor busy;

    device_->getBackgroundIntensityThreshold(backgroundIntensityThreshold_);
    device_->getOutlierFilterEnabled(outlierFilterEnabled_);
    device_->getOutlierFilterStrength(outlierFilterStrength_);
    device_->getCalibrationEnabled(calibrationEnabled_);

    // A value that differs from the widget passes through its slot, so the device receives back
    // what it reported (clamped to the slider's range); the labels show what the sliders hold.
    ui->backgroundIntensityThresholdSlider->setValue(backgroundIntensityThreshold_);
    // Set directly because valueChanged() is silent when the value stays the same: a reading of 0
    // on a slider already at 0 would leave the label at "--".
    ui->backgroundIntensityThresholdLabel->setText(
        QString::number(ui->backgroundIntensityThresholdSlider->value()));

    ui->enableOutlierFilterCheckBox->setChecked(outlierFilterEnabled_);
    ui->outlierFilterStrengthSlider->setValue(outlierFilterStrength_);
    // Needed for the same reason: an unchecked box told to be unchecked emits no toggled(), so the
    // slot that disables the slider would not run.
    ui->outlierFilterStrengthSlider->setEnabled(outlierFilterEnabled_);
    ui->outlierFilterStrengthLabel->setText(
        QString::number(ui->outlierFilterStrengthSlider->value()));

    ui->enableCalibrationCheckBox->setChecked(calibrationEnabled_);
    ui->enableCalibrationCheckBox->setFocus();

    // The first poll comes one period later; until then the state and frequency labels show "--".
    timer_->start(kStatusPeriodMs);
}

void TaviInternalSettingsDialog::updateDeviceStatus() {
    std::string state;
    // A failed or empty answer leaves the last text standing rather than blanking it.
    if (device_->queryState(state) == tavi_sdk::RESULT_OK && !state.empty()) {
        ui->stateLabel->setText(QString::fromLatin1(state.c_str()).toUpper());
    }
    double frequency = 0.0;
    if (device_->queryMotorFrequency(frequency) == tavi_sdk::RESULT_OK) {
        // Three fixed decimals, so 15 is shown as "15.000".
        ui->motorFrequencyLabel->setText(QString::number(frequency, 'f', 3));
    }
}

// Runs for user moves and for setValue() alike. While the handle is dragged, each value it reports
// becomes a separate write to the device.
void TaviInternalSettingsDialog::onBackgroundIntensityThresholdSliderValueChanged(int value) {
    const BusyCursor busy;
    device_->setBackgroundIntensityThreshold(value);
    ui->backgroundIntensityThresholdLabel->setText(QString::number(value));
}

void TaviInternalSettingsDialog::onEnableOutlierFilterCheckBoxToggled(bool checked) {
    const BusyCursor busy;
    device_->setOutlierFilterEnabled(checked);
    ui->outlierFilterStrengthSlider->setEnabled(checked);
}

void TaviInternalSettingsDialog::onOutlierFilterStrengthSliderValueChanged(int value) {
    const BusyCursor busy;
    device_->setOutlierFilterStrength(value);
    ui->outlierFilterStrengthLabel->setText(QString::number(value));
}

void TaviInternalSettingsDialog::onEnableCalibrationCheckBoxToggled(bool checked) {
    const BusyCursor busy;
    device_->setCalibrationEnabled(checked);
}

// Writes the baseline directly first, so the device gets it even where a widget already shows that
// value and its slot would stay silent.
void TaviInternalSettingsDialog::onResetButtonClicked() {
    const BusyCursor busy;
    device_->setBackgroundIntensityThreshold(backgroundIntensityThreshold_);
    device_->setOutlierFilterEnabled(outlierFilterEnabled_);
    device_->setOutlierFilterStrength(outlierFilterStrength_);
    device_->setCalibrationEnabled(calibrationEnabled_);

    // Widgets that differ pass through their slots and send the value once more. This works for a
    // disabled slider too, since setValue() still emits.
    ui->outlierFilterStrengthSlider->setValue(outlierFilterStrength_);
    // When this changes the box, its slot also enables or disables the strength slider to match.
    ui->enableOutlierFilterCheckBox->setChecked(outlierFilterEnabled_);
    ui->backgroundIntensityThresholdSlider->setValue(backgroundIntensityThreshold_);
    ui->enableCalibrationCheckBox->setChecked(calibrationEnabled_);
}

#include "gui/dialogs/TaviInternalSettingsDialog.h"

#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>
#include <string>

#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/TaviInternalSettingsDialogForm.h"
#include "sdk/tavi/device/Device.h"

TaviInternalSettingsDialog::TaviInternalSettingsDialog(tavi_sdk::Device *device, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::TaviInternalSettingsDialog),
      timer(new QTimer(this)),
      device(device) {
    ui->setupUi(this);
    move(0, 0);
    connect(timer, SIGNAL(timeout()), this, SLOT(updateDeviceStatus()));
    connect(ui->backgroundIntensityThresholdSlider, SIGNAL(valueChanged(int)), this,
            SLOT(onBackgroundIntensityThresholdSliderValueChanged(int)));
    connect(ui->enableOutlierFilterCheckBox, SIGNAL(toggled(bool)), this,
            SLOT(onEnableOutlierFilterCheckBoxToggled(bool)));
    connect(ui->outlierFilterStrengthSlider, SIGNAL(valueChanged(int)), this,
            SLOT(onOutlierFilterStrengthSliderValueChanged(int)));
    connect(ui->enableCalibrationCheckBox, SIGNAL(toggled(bool)), this,
            SLOT(onEnableCalibrationCheckBoxToggled(bool)));
    connect(ui->buttonBox->button(QDialogButtonBox::Reset), SIGNAL(clicked()), this,
            SLOT(onResetButtonClicked()));
}

TaviInternalSettingsDialog::~TaviInternalSettingsDialog() {
    delete ui;
}

void TaviInternalSettingsDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Read once: a later show (the window restored) must not replace the values Reset restores.
    if (loaded)
        return;
    loaded = true;
    const BusyCursor busy;

    device->getBackgroundIntensityThreshold(background_intensity_threshold);
    device->getOutlierFilterEnabled(outlier_filter_enabled);
    device->getOutlierFilterStrength(outlier_filter_strength);
    device->getCalibrationEnabled(calibration_enabled);

    // A value that differs from the widget passes through its slot, so the device receives back
    // what it reported (clamped to the slider's range); the labels show what the sliders hold.
    ui->backgroundIntensityThresholdSlider->setValue(background_intensity_threshold);
    ui->backgroundIntensityThresholdLabel->setText(
        QString::number(ui->backgroundIntensityThresholdSlider->value()));

    ui->enableOutlierFilterCheckBox->setChecked(outlier_filter_enabled);
    ui->outlierFilterStrengthSlider->setValue(outlier_filter_strength);
    ui->outlierFilterStrengthSlider->setEnabled(outlier_filter_enabled);
    ui->outlierFilterStrengthLabel->setText(
        QString::number(ui->outlierFilterStrengthSlider->value()));

    ui->enableCalibrationCheckBox->setChecked(calibration_enabled);
    ui->enableCalibrationCheckBox->setFocus();

    timer->start(kStatusPeriodMs);
}

void TaviInternalSettingsDialog::updateDeviceStatus() {
    std::string state;
    if (device->queryState(state) == tavi_sdk::RESULT_OK && !state.empty())
        ui->stateLabel->setText(QString::fromLatin1(state.c_str()).toUpper());
    double frequency = 0.0;
    if (device->queryMotorFrequency(frequency) == tavi_sdk::RESULT_OK)
        ui->motorFrequencyLabel->setText(QString::number(frequency, 'f', 3));
}

void TaviInternalSettingsDialog::onBackgroundIntensityThresholdSliderValueChanged(int value) {
    const BusyCursor busy;
    device->setBackgroundIntensityThreshold(value);
    ui->backgroundIntensityThresholdLabel->setText(QString::number(value));
}

void TaviInternalSettingsDialog::onEnableOutlierFilterCheckBoxToggled(bool checked) {
    const BusyCursor busy;
    device->setOutlierFilterEnabled(checked);
    ui->outlierFilterStrengthSlider->setEnabled(checked);
}

void TaviInternalSettingsDialog::onOutlierFilterStrengthSliderValueChanged(int value) {
    const BusyCursor busy;
    device->setOutlierFilterStrength(value);
    ui->outlierFilterStrengthLabel->setText(QString::number(value));
}

void TaviInternalSettingsDialog::onEnableCalibrationCheckBoxToggled(bool checked) {
    const BusyCursor busy;
    device->setCalibrationEnabled(checked);
}

void TaviInternalSettingsDialog::onResetButtonClicked() {
    const BusyCursor busy;
    device->setBackgroundIntensityThreshold(background_intensity_threshold);
    device->setOutlierFilterEnabled(outlier_filter_enabled);
    device->setOutlierFilterStrength(outlier_filter_strength);
    device->setCalibrationEnabled(calibration_enabled);

    ui->outlierFilterStrengthSlider->setValue(outlier_filter_strength);
    ui->enableOutlierFilterCheckBox->setChecked(outlier_filter_enabled);
    ui->backgroundIntensityThresholdSlider->setValue(background_intensity_threshold);
    ui->enableCalibrationCheckBox->setChecked(calibration_enabled);
}

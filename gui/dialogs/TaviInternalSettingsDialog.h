#pragma once

#include <QDialog>

class QTimer;
namespace Ui {
class TaviInternalSettingsDialog;
}
namespace tavi_sdk {
class Device;
}

// Internal settings of a newer-family scanner: its state and motor frequency polled twice a
// second, and the rangefinder threshold, outlier filter and calibration switch, each sent to the
// device as it changes. Reset puts back the values read on show; nothing is persisted.
class TaviInternalSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The device is not owned; the opener keeps it open while the dialog lives.
    TaviInternalSettingsDialog(tavi_sdk::Device *device, QWidget *parent = nullptr);
    ~TaviInternalSettingsDialog() override;

public slots:
    void updateDeviceStatus();
    void onBackgroundIntensityThresholdSliderValueChanged(int value);
    void onEnableOutlierFilterCheckBoxToggled(bool checked);
    void onOutlierFilterStrengthSliderValueChanged(int value);
    void onEnableCalibrationCheckBoxToggled(bool checked);
    void onResetButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static const int kStatusPeriodMs = 500;

    Ui::TaviInternalSettingsDialog *ui;
    QTimer *timer_;
    tavi_sdk::Device *device_;
    bool loaded_ = false;

    // Values read when the dialog was shown.
    int backgroundIntensityThreshold_ = 0;
    bool outlierFilterEnabled_ = false;
    int outlierFilterStrength_ = 0;
    bool calibrationEnabled_ = false;
};

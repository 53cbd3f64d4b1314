#pragma once

#include <cstdint>

#include <QDialog>

namespace Ui {
class LegacyInternalSettingsDialog;
}
namespace orva20_sdk {
class Device;
}

// Calibration offset of an older-family scanner: every slider step is sent at once, OK makes the
// offset permanent, Cancel puts back the value read on show.
class LegacyInternalSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The device is not owned; the opener keeps it open while the dialog lives.
    LegacyInternalSettingsDialog(orva20_sdk::Device *device, QWidget *parent = nullptr);
    ~LegacyInternalSettingsDialog() override;

public slots:
    void onOffsetSliderValueChanged(int value);
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::LegacyInternalSettingsDialog *ui;
    orva20_sdk::Device *device_;
    bool loaded_ = false;
    std::uint32_t offset_ = 0;  // read on show
};

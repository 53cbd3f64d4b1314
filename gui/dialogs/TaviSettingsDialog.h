#pragma once

#include <cstdint>

#include <QDialog>

namespace Ui {
class TaviSettingsDialog;
}
namespace tavi_sdk {
class Device;
}

// Identity, network, transport, scan frequency and shadow filter of a newer-family scanner.
// The shadow filter is previewed on the device as it is edited and restored on Cancel; all other
// changes are written on OK, and those that need a reboot raise rebootPending(). A field that
// cannot be written is marked and nothing is sent; a write or store the scanner refuses stops
// the rest and is reported.
class TaviSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The device is not owned; the opener keeps it open while the dialog lives.
    TaviSettingsDialog(tavi_sdk::Device *device, QWidget *parent = nullptr);
    ~TaviSettingsDialog() override;

signals:
    void rebootPending();

public slots:
    void onNormalTransportModeRadioButtonClicked();
    void onOobModeRadioButtonClicked();
    void onEnableShadowFilterCheckBoxToggled(bool checked);
    void onShadowFilterStrengthSliderValueChanged(int value);
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readDevice();

    Ui::TaviSettingsDialog *ui;
    tavi_sdk::Device *device_;
    bool loaded_ = false;

    // Values read when the dialog was shown; addresses and port in network byte order.
    std::uint32_t address_ = 0;
    std::uint32_t subnetMask_ = 0;
    bool oobEnabled_ = false;
    std::uint16_t oobTargetPort_ = 0;
    int scanFrequency_ = 0;
    bool shadowFilterEnabled_ = false;
    int shadowFilterStrength_ = 0;
};

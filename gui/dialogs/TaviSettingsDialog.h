#ifndef QUILLON_GUI_DIALOGS_TAVISETTINGSDIALOG_H
#define QUILLON_GUI_DIALOGS_TAVISETTINGSDIALOG_H

#include <QtWidgets/QDialog>
#include <cstdint>

namespace Ui {
class TaviSettingsDialog;
}
namespace tavi_sdk {
class Device;
}

// Identity, network, transport, scan frequency and shadow filter of a newer-family scanner.
// The shadow filter is previewed on the device as it is edited and restored on Cancel; all other
// changes are written on OK, and those that need a reboot raise rebootPending().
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
    tavi_sdk::Device *device;
    bool loaded = false;

    // Values read when the dialog was shown; addresses and port in network byte order.
    std::uint32_t address = 0;
    std::uint32_t subnet_mask = 0;
    bool oob_enabled = false;
    std::uint16_t oob_target_port = 0;
    int scan_frequency = 0;
    bool shadow_filter_enabled = false;
    int shadow_filter_strength = 0;
};

#endif

#pragma once

#include <cstdint>

#include <QDialog>

namespace Ui {
class LegacySettingsDialog;
}
namespace orva20_sdk {
class Device;
}

// Model, serial number and network parameters of an older-family scanner. Changes are written
// on OK; the device applies them after a reboot, so any write raises rebootPending(). A field that
// cannot be written is marked and nothing is sent; a write the scanner refuses stops the rest.
class LegacySettingsDialog : public QDialog {
    Q_OBJECT

public:
    // The device is not owned; the opener keeps it open while the dialog lives.
    LegacySettingsDialog(orva20_sdk::Device *device, QWidget *parent = nullptr);
    ~LegacySettingsDialog() override;

signals:
    void rebootPending();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readDevice();

    Ui::LegacySettingsDialog *ui;
    orva20_sdk::Device *device_;
    bool loaded_ = false;

    // Values read when the dialog was shown, in network byte order.
    std::uint32_t address_ = 0;
    std::uint32_t subnetMask_ = 0;
    std::uint32_t peerAddress_ = 0;
    std::uint16_t dataChannelPort_ = 0;
    bool portRead_ = false;
};

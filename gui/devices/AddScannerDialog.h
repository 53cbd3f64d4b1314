#pragma once

#include <memory>
#include <thread>

#include <QDialog>

#include "gui/devices/GenericDeviceInfoMetaType.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
struct ScannerProbe;

// Asks for a scanner by address (tavi://HOST[:PORT], orva20://HOST, usb://BUS:ADDR), the way
// out when DNS-SD or the broadcast cannot reach it: the address is parsed, the scanner asked on
// a thread of its own, and only a scanner that answered is handed on, as discovery would hand
// it. A bad address or a scanner that does not answer is said in the dialog; nothing is added.
class AddScannerDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddScannerDialog(QWidget *parent = nullptr);
    // Waits for a check still running (at most a few time-outs).
    ~AddScannerDialog() override;

    QLineEdit *addressField() const { return address_; }

signals:
    // The checked scanner; emitted just before the dialog closes with Accepted.
    void scannerAdded(std::shared_ptr<GenericDeviceInfo> scanner);

public slots:
    void accept() override;

private:
    void checked(const ScannerProbe &probe);
    void say(const QString &text, bool error);

    QLineEdit *address_;
    QLabel *status_;
    QDialogButtonBox *buttons_;
    std::thread check_;
    bool checking_ = false;
};

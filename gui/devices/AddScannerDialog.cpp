/*
 * Checks a typed scanner address before the dialog may close with success. Pressing Ok parses the
 * text on the GUI thread, then a worker thread probes the scanner and posts its answer back to the
 * GUI thread. A failed probe shows its problem and unlocks the field for another try; a successful
 * one emits the scanner and closes. The checking flag is set and cleared on the GUI thread only,
 * so it needs no lock.
 */
#include "gui/devices/AddScannerDialog.h"

#include <string>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DeviceAddress.h"
#include "core/GenericDeviceInfo.h"
#include "core/ScannerProbe.h"

AddScannerDialog::AddScannerDialog(QWidget *parent)
    : QDialog(parent),
      address_(new QLineEdit(this)),
      status_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("AddScannerDialog"));
    setWindowTitle(tr("Add Scanner by Address"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("A scanner that discovery does not reach (another subnet, a "
                                "routed network), by its address:"),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    address_->setObjectName(QStringLiteral("addressLineEdit"));
    address_->setPlaceholderText(QStringLiteral("tavi://192.168.10.20"));
    layout->addWidget(address_);
    auto *examples = new QLabel(
        tr("tavi://HOST[:PORT] (TAVI, port 2104 unless given), orva20://HOST (ORVA-20 on the "
           "LAN), usb://BUS:ADDR (ORVA-20 on USB, e.g. usb://001:005)"),
        this);
    examples->setWordWrap(true);
    examples->setEnabled(false);
    layout->addWidget(examples);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);  // a typed address is never read as markup
    layout->addWidget(status_);
    buttons_->setObjectName(QStringLiteral("buttonBox"));
    buttons_->button(QDialogButtonBox::Ok)->setText(tr("Add"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &AddScannerDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &AddScannerDialog::reject);
    resize(460, sizeHint().height());
}

// Destroying a joinable std::thread ends the program, so a probe still running is waited for here,
// on the GUI thread.
AddScannerDialog::~AddScannerDialog() {
    if (check_.joinable()) {
        check_.join();
    }
}

// The empty style sheet clears the red that an earlier error left behind.
void AddScannerDialog::say(const QString &text, bool error) {
    status_->setStyleSheet(error ? QStringLiteral("color: #B00000;") : QString());
    status_->setText(text);
}

void AddScannerDialog::accept() {
    // As a public slot this can be called although Ok is disabled; a second call would otherwise
    // block the GUI in the join below until the running probe ends.
    if (checking_) {
        return;
    }
    const std::string text = address_->text().trimmed().toStdString();
    DeviceAddress address;
    std::string error;
    if (text.empty()) {
        say(tr("Give the scanner's address, e.g. tavi://192.168.10.20"), true);
        return;
    }
    if (!DeviceAddress::parse(text, address, error)) {
        say(QString::fromStdString(error), true);
        return;
    }
    // Parsing can succeed and still yield a name, which gives nothing to probe.
    if (address.kind == DeviceAddress::Kind::Name) {
        say(tr("\"%1\" is no address: give tavi://HOST[:PORT], orva20://HOST or usb://BUS:ADDR")
                .arg(QString::fromStdString(text)),
            true);
        return;
    }
    checking_ = true;
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    address_->setEnabled(false);
    say(tr("Asking %1...").arg(QString::fromStdString(address.toString())), false);
    // A finished thread stays joinable, and assigning over it would end the program. Its answer
    // has already arrived, so this join hardly waits.
    if (check_.joinable()) {
        check_.join();
    }
    // The answer comes back queued; a dialog that went meanwhile gets nothing.
    QPointer<AddScannerDialog> self(this);
    check_ = std::thread([self, address] {
        const ScannerProbe probe = ScannerProbe::run(address);
        // Posting to the application object runs the inner lambda on the GUI thread, so the dialog
        // cannot be destroyed between the test of self and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, probe] {
                if (self) {
                    self->checked(probe);
                }
            },
            Qt::QueuedConnection);
    });
}

void AddScannerDialog::checked(const ScannerProbe &probe) {
    checking_ = false;
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
    address_->setEnabled(true);
    if (!probe.found) {
        say(QString::fromStdString(probe.problem), true);
        // Works only after the field is enabled again, as a disabled widget takes no focus.
        address_->setFocus();
        return;
    }
    say(QString(), false);
    emit scannerAdded(probe.found);
    // The base version closes the dialog; the override would start another probe.
    QDialog::accept();
}

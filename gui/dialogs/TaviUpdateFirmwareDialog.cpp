#include "gui/dialogs/TaviUpdateFirmwareDialog.h"

#include <utility>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>

#include "core/BootloaderRoute.h"
#include "core/TaviRequests.h"
#include "core/TransferFigures.h"
#include "gui/devices/MessageLevel.h"
#include "gui/dialogs/TaviUpdateFirmwareDialogForm.h"
#include "sdk/tavi/device/Device.h"

namespace {

QString orUnknown(const QString &text) {
    return text.isEmpty() ? QStringLiteral("?") : text;
}

}  // namespace

TaviUpdateFirmwareDialog::TaviUpdateFirmwareDialog(std::shared_ptr<tavi_sdk::Device> device,
                                                   QWidget *parent,
                                                   const BootloaderEndpoint &bootloader)
    : QDialog(parent),
      ui(new Ui::TaviUpdateFirmwareDialog),
      device_(std::move(device)),
      endpoint_(bootloader),
      worker_(bootloader),
      fileChooser_([](QWidget *dialog, const QString &caption, const QString &folder,
                      const QString &filter) {
          return QFileDialog::getOpenFileName(dialog, caption, folder, filter);
      }),
      confirmation_([](QWidget *dialog, const QString &title, const QString &question) {
          return QMessageBox::question(dialog, title, question, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No) == QMessageBox::Yes;
      }) {
    ui->setupUi(this);
    if (device_) {
        worker_.setReturnLocation(device_->location());
    }
    worker_.moveToThread(&thread_);
    thread_.start(QThread::InheritPriority);
    qRegisterMetaType<QtMsgType>("QtMsgType");

    connect(ui->chooseFirmwareButton, SIGNAL(clicked()), this,
            SLOT(onChooseFirmwareButtonClicked()));
    connect(ui->updateFirmwareButton, SIGNAL(clicked()), this,
            SLOT(onUpdateFirmwareButtonClicked()));
    connect(this, SIGNAL(startUpdateFirmware(QString)), &worker_, SLOT(startUpdate(QString)));
    connect(&worker_, SIGNAL(messageEvent(QtMsgType, QString, bool)), this,
            SLOT(onMessageEvent(QtMsgType, QString, bool)));
    connect(&worker_, SIGNAL(updateCompleted()), this, SLOT(onUpdateCompleted()));
    connect(&worker_, SIGNAL(updateFailed()), this, SLOT(onUpdateFailed()));
    connect(&worker_, SIGNAL(targetDescribed(QString, QString, QString)), this,
            SLOT(onTargetDescribed(QString, QString, QString)));
    connect(&worker_, SIGNAL(bootloaderReached()), this, SLOT(onBootloaderReached()));
    connect(&worker_, SIGNAL(progressChanged(qint64, qint64)), this,
            SLOT(onProgressChanged(qint64, qint64)));

    // The scanner is asked who it is on the worker's thread, so that a slow answer never holds
    // this one; Update waits for the answer, so the device has one requester at a time.
    UpdateFirmwareWorker *worker = &worker_;
    std::shared_ptr<tavi_sdk::Device> target = device_;
    QMetaObject::invokeMethod(worker, [worker, target] { worker->describeTarget(target); });
}

TaviUpdateFirmwareDialog::~TaviUpdateFirmwareDialog() {
    // What the worker reports from here on is dropped; the form goes only once it has ended.
    disconnect(&worker_, nullptr, this, nullptr);
    worker_.stop();  // a wait for the restarted scanner ends at once
    thread_.quit();
    thread_.wait();
    delete ui;
}

// updating_ needs no lock: it is set and cleared in slots that run on the GUI thread, as this
// does.
void TaviUpdateFirmwareDialog::done(int result) {
    if (updating_) {
        return;  // a close event finds the dialog still visible and is ignored
    }
    QDialog::done(result);
}

void TaviUpdateFirmwareDialog::setButtonsEnabled(bool chooseAndUpdate, bool close) {
    ui->chooseFirmwareButton->setEnabled(chooseAndUpdate);
    ui->updateFirmwareButton->setEnabled(chooseAndUpdate && targetKnown_ &&
                                         !ui->firmwarePathLineEdit->text().isEmpty());
    ui->buttonBox->button(QDialogButtonBox::Close)->setEnabled(close);
}

void TaviUpdateFirmwareDialog::setFileChooser(FileChooser chooser) {
    fileChooser_ = std::move(chooser);
}

void TaviUpdateFirmwareDialog::setConfirmation(Confirmation confirmation) {
    confirmation_ = std::move(confirmation);
}

void TaviUpdateFirmwareDialog::onChooseFirmwareButtonClicked() {
    // A desktop folder that does not exist would stand in the name field as "Desktop".
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    const QString path =
        fileChooser_(this, tr("Choose Firmware File"), folder, tr("Firmware (*.bin)"));
    if (path.isEmpty()) {
        return;
    }
    ui->firmwarePathLineEdit->setText(path);
    ui->updateFirmwareButton->setEnabled(targetKnown_);
    onMessageEvent(QtInfoMsg, tr("Selected ") + path);
}

void TaviUpdateFirmwareDialog::onTargetDescribed(QString model, QString serial, QString firmware) {
    model_ = model;
    serial_ = serial;
    firmware_ = firmware;
    targetKnown_ = true;
    if (!device_) {
        ui->targetLabel->setText(tr("Scanner: the one waiting in its bootloader at %1:%2")
                                     .arg(QString::fromStdString(endpoint_.address))
                                     .arg(endpoint_.port));
    } else if (model.isEmpty() && serial.isEmpty() && firmware.isEmpty()) {
        ui->targetLabel->setText(
            tr("Scanner: not connected, so its model, serial number and firmware are unknown; "
               "click its row in the list to connect it"));
    } else {
        ui->targetLabel->setText(
            tr("Scanner: %1, serial %2, firmware %3")
                .arg(orUnknown(model), orUnknown(serial), orUnknown(firmware)));
    }
    if (!updating_) {
        ui->updateFirmwareButton->setEnabled(!ui->firmwarePathLineEdit->text().isEmpty());
    }
}

// A scanner in its bootloader answers only at the fixed address: without a way there from
// this computer it would be stranded, so nothing is sent.
bool TaviUpdateFirmwareDialog::bootloaderReachable() {
    const BootloaderRoute route = BootloaderRoute::find(endpoint_, hostNetworks());
    if (route.reachable) {
        return true;
    }
    onMessageEvent(kErrorMessage,
                   tr("Not started: this computer has no interface on the bootloader's network: "
                      "%1; nothing was sent to the scanner")
                       .arg(QString::fromStdString(route.problem)));
    return false;
}

bool TaviUpdateFirmwareDialog::confirmReboot() {
    const QString file = QFileInfo(ui->firmwarePathLineEdit->text()).fileName();
    const QString question =
        tr("Restart %1 (serial %2, firmware %3) into its bootloader and write %4 into it?\n\n"
           "It restarts twice; do not power it off meanwhile. Its bootloader answers at %5:%6.")
            .arg(orUnknown(model_), orUnknown(serial_), orUnknown(firmware_), file,
                 QString::fromStdString(endpoint_.address))
            .arg(endpoint_.port);
    return confirmation_(this, tr("Update Firmware"), question);
}

void TaviUpdateFirmwareDialog::onUpdateFirmwareButtonClicked() {
    if (!bootloaderReachable()) {
        return;
    }
    if (device_ && !confirmReboot()) {
        return;
    }
    setButtonsEnabled(false, false);
    updating_ = true;
    ui->updateProgressBar->setValue(0);
    ui->progressLabel->clear();
    // Only the first click that reaches the scanner reboots it; a retry finds it waiting in its
    // bootloader. A device that is not connected (its row stopped streaming) cannot be sent
    // there from here: the log says so, and a later click tries again.
    if (device_) {
        if (tavi_requests::sendRebootToBootloader(*device_)) {
            device_.reset();
            rebootSent_ = true;
            onMessageEvent(QtInfoMsg, tr("Device rebooted"));
        } else {
            onMessageEvent(kErrorMessage, tr("Device not rebooted: it is not connected. Put the "
                                             "scanner into its bootloader by other means"));
        }
    }
    emit startUpdateFirmware(ui->firmwarePathLineEdit->text());
}

// With append false a message starts a new line with its prefix, such as "Info: Selected" and the
// path. With append true the text continues the last line without a prefix.
void TaviUpdateFirmwareDialog::onMessageEvent(QtMsgType level, QString message, bool append) {
    QTextEdit *log = ui->updateLogTextEdit;
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format = cursor.charFormat();
    QString prefix;
    if (level == kErrorMessage) {
        format.setForeground(QColor(Qt::red));
        prefix = tr("Error");
    } else if (level == QtInfoMsg) {
        format.setForeground(QColor(Qt::blue));
        prefix = tr("Info");
    }
    // Inserted as plain text: a file path is never read as markup.
    if (!append) {
        // Without this check the log would begin with an empty line.
        if (!log->document()->isEmpty()) {
            cursor.insertBlock();
        }
        cursor.insertText(prefix + QStringLiteral(": "), format);
    }
    cursor.insertText(message, format);
    // Moves the visible cursor to the end, which also drops a selection made in the log, so that
    // the next call scrolls to the newest text.
    log->setTextCursor(cursor);
    log->ensureCursorVisible();
}

void TaviUpdateFirmwareDialog::onBootloaderReached() {
    inBootloader_ = true;
}

void TaviUpdateFirmwareDialog::onProgressChanged(qint64 written, qint64 total) {
    if (written == 0 || !writing_.isValid()) {
        writing_.start();
    }
    ui->updateProgressBar->setValue(total > 0 ? static_cast<int>(written * 1000 / total) : 1000);
    ui->progressLabel->setText(QString::fromStdString(
        transferFigures(static_cast<std::uint64_t>(written), static_cast<std::uint64_t>(total),
                        writing_.elapsed() / 1000.0)));
}

void TaviUpdateFirmwareDialog::onUpdateCompleted() {
    updating_ = false;
    writing_.invalidate();
    setButtonsEnabled(false, true);
}

void TaviUpdateFirmwareDialog::onUpdateFailed() {
    updating_ = false;
    writing_.invalidate();
    setButtonsEnabled(true, true);
    const QString where =
        QStringLiteral("%1:%2").arg(QString::fromStdString(endpoint_.address)).arg(endpoint_.port);
    // Where the scanner is now, and what Update does from there.
    if (inBootloader_) {
        onMessageEvent(QtInfoMsg, tr("Nothing was committed: the scanner waits in its bootloader "
                                     "at %1 with firmware %2 as before. Update tries again from "
                                     "the bootloader")
                                      .arg(where, orUnknown(firmware_)));
    } else if (rebootSent_) {
        onMessageEvent(QtInfoMsg, tr("No bootloader answered at %1 after the scanner was sent "
                                     "there; it runs firmware %2 as before or waits in its "
                                     "bootloader. Check the cable and this computer's address; "
                                     "Update tries the bootloader again")
                                      .arg(where, orUnknown(firmware_)));
    }
}

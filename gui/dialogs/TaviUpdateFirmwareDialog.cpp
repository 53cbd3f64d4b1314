/*
 * Drives a firmware update from the GUI thread while the worker does the transfer on a thread of
 * its own. Choosing a file puts its path in the form; Update locks the buttons, sends the scanner
 * to its bootloader if that is still to be done, and signals the worker with the path. The worker
 * answers with signals that are queued back to the dialog, which logs the messages and unlocks the
 * buttons at the end. Between the click and that end updating_ keeps the dialog open.
 */
#include "gui/dialogs/TaviUpdateFirmwareDialog.h"

#include <utility>

#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>

#include "core/TaviRequests.h"
#include "gui/devices/MessageLevel.h"
#include "gui/dialogs/TaviUpdateFirmwareDialogForm.h"
#include "sdk/tavi/device/Device.h"

TaviUpdateFirmwareDialog::TaviUpdateFirmwareDialog(std::shared_ptr<tavi_sdk::Device> device,
                                                   QWidget *parent,
                                                   const BootloaderEndpoint &bootloader)
    : QDialog(parent),
      ui(new Ui::TaviUpdateFirmwareDialog),
      device_(std::move(device)),
      worker_(bootloader),
      fileChooser_([](QWidget *dialog, const QString &caption, const QString &folder,
                      const QString &filter) {
          return QFileDialog::getOpenFileName(dialog, caption, folder, filter);
      }) {
    ui->setupUi(this);
    // From here on slots called through signals run on thread_, so startUpdateFirmware() returns
    // at once and the window stays responsive.
    worker_.moveToThread(&thread_);
    thread_.start(QThread::InheritPriority);
    // Arguments of a signal between threads are copied into an event, for which Qt must know their
    // type. This has to happen before the worker sends its first message.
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
}

TaviUpdateFirmwareDialog::~TaviUpdateFirmwareDialog() {
    // What the worker reports from here on is dropped; the form goes only once it has ended.
    disconnect(&worker_, nullptr, this, nullptr);
    // quit() takes effect once the worker is back in its event loop, so a slot still running is
    // completed first and wait() blocks until then. Only afterwards are the members worker_ and
    // thread_ destroyed.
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
    ui->updateFirmwareButton->setEnabled(chooseAndUpdate);
    // button() finds the Close button because the form creates it; for a standard button the box
    // lacks it returns null.
    ui->buttonBox->button(QDialogButtonBox::Close)->setEnabled(close);
}

void TaviUpdateFirmwareDialog::setFileChooser(FileChooser chooser) {
    fileChooser_ = std::move(chooser);
}

void TaviUpdateFirmwareDialog::onChooseFirmwareButtonClicked() {
    const QString path = fileChooser_(
        this, tr("Choose Firmware File"),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), tr("Firmware (*.bin)"));
    // Cancelling leaves an earlier choice and the Update button as they were.
    if (path.isEmpty()) {
        return;
    }
    // The line edit is the only place the path is kept; the Update click reads it back from there.
    ui->firmwarePathLineEdit->setText(path);
    ui->updateFirmwareButton->setEnabled(true);
    onMessageEvent(QtInfoMsg, tr("Selected ") + path);
}

void TaviUpdateFirmwareDialog::onUpdateFirmwareButtonClicked() {
    setButtonsEnabled(false, false);
    updating_ = true;
    // Only the first click that reaches the scanner reboots it; a retry finds it waiting in its
    // bootloader. A device that is not connected (its row stopped streaming) cannot be sent
    // there from here: the log says so, and a later click tries again.
    if (device_) {
        if (tavi_requests::sendRebootToBootloader(*device_)) {
            // An empty pointer marks the reboot as done, so a retry after a failed update skips
            // this block.
            device_.reset();
            onMessageEvent(QtInfoMsg, tr("Device rebooted"));
        } else {
            onMessageEvent(kErrorMessage, tr("Device not rebooted: it is not connected. Put the "
                                             "scanner into its bootloader by other means"));
        }
    }
    // Sent even when the reboot was not, since the scanner may have been put into its bootloader
    // by other means.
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

void TaviUpdateFirmwareDialog::onUpdateCompleted() {
    updating_ = false;
    // Only Close comes back: after a successful update this dialog does not start another.
    setButtonsEnabled(false, true);
}

void TaviUpdateFirmwareDialog::onUpdateFailed() {
    updating_ = false;
    // The chosen path is still in the form, so Update can be clicked again at once.
    setButtonsEnabled(true, true);
}

#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <QThread>

#include "gui/dialogs/UpdateFirmwareWorker.h"

namespace Ui {
class TaviUpdateFirmwareDialog;
}
namespace tavi_sdk {
class Device;
}

// Lets the operator pick a firmware image, sends the scanner to its bootloader and runs the
// update on the worker's thread, logging its progress in colour.
class TaviUpdateFirmwareDialog : public QDialog {
    Q_OBJECT

public:
    // The dialog shares the device so that it stays valid until the first Update click even if
    // its list item goes away meanwhile; it only ever sends it to the bootloader.
    TaviUpdateFirmwareDialog(std::shared_ptr<tavi_sdk::Device> device, QWidget *parent = nullptr,
                             const BootloaderEndpoint &bootloader = BootloaderEndpoint());
    // Waits for a running update to finish; since a running update keeps the dialog open
    // (done() below), that only happens when its parent goes.
    ~TaviUpdateFirmwareDialog() override;

    // While an update runs the dialog stays open: Escape, the window's close button and
    // accept()/reject() all end here and are refused, since closing would have to wait for the
    // whole remaining transfer. Completed and failed updates close as usual.
    void done(int result) override;

    // Asks for the firmware image: given the dialog, a caption, the folder to start in and a
    // name filter, gives the chosen path, empty when cancelled. QFileDialog::getOpenFileName
    // unless replaced.
    using FileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                              const QString &folder, const QString &filter)>;
    // Test seam: Choose asks `chooser` instead of opening the modal file dialog, so that a test
    // need not answer a nested event loop.
    void setFileChooser(FileChooser chooser);

    // Asks the operator a yes/no question: given the dialog, a title and the question, true
    // for yes. A QMessageBox question unless replaced.
    using Confirmation =
        std::function<bool(QWidget *parent, const QString &title, const QString &question)>;
    // Test seam: the question before the scanner is sent into its bootloader.
    void setConfirmation(Confirmation confirmation);

signals:
    void startUpdateFirmware(QString firmwarePath);

public slots:
    void onChooseFirmwareButtonClicked();
    void onUpdateFirmwareButtonClicked();
    void onMessageEvent(QtMsgType level, QString message, bool append = false);
    void onUpdateCompleted();
    void onUpdateFailed();
    void onTargetDescribed(QString model, QString serial, QString firmware);
    void onBootloaderReached();
    void onProgressChanged(qint64 written, qint64 total);

private:
    void setButtonsEnabled(bool chooseAndUpdate, bool close);
    bool bootloaderReachable();
    bool confirmReboot();

    Ui::TaviUpdateFirmwareDialog *ui;
    std::shared_ptr<tavi_sdk::Device> device_;  // reset once sent to the bootloader
    bool updating_ = false;                     // from an Update click until the worker ends
    bool targetKnown_ = false;   // the worker has described the scanner: Update may use it
    bool rebootSent_ = false;    // this dialog sent the scanner towards its bootloader
    bool inBootloader_ = false;  // the bootloader answered during this dialog's updates
    QString model_;              // of the scanner before the update; empty: not known
    QString serial_;
    QString firmware_;
    BootloaderEndpoint endpoint_;
    QElapsedTimer writing_;  // since the first piece of the current attempt
    UpdateFirmwareWorker worker_;
    QThread thread_;
    FileChooser fileChooser_;
    Confirmation confirmation_;
};

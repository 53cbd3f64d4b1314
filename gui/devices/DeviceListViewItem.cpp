#include "gui/devices/DeviceListViewItem.h"

#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPalette>
#include <QShowEvent>
#include <QTime>

#include "core/DeviceDescription.h"
#include "core/LaserScan.h"
#include "gui/devices/DeviceListViewItemForm.h"
#include "gui/devices/MessageLevel.h"
#include "gui/devices/RebootQuestion.h"
#include "gui/dialogs/BusyCursor.h"
#include "gui/dialogs/DialogPlacement.h"
#include "gui/dialogs/LegacyInternalSettingsDialog.h"
#include "gui/dialogs/LegacySettingsDialog.h"
#include "gui/dialogs/TaviInternalSettingsDialog.h"
#include "gui/dialogs/TaviSettingsDialog.h"
#include "gui/dialogs/TaviUpdateFirmwareDialog.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/tavi/device/Device.h"

DeviceListViewItem::DeviceListViewItem(GenericDeviceInfo info, QWidget *parent)
    : QWidget(parent),
      ui(new DeviceListViewItemForm),
      device(info),
      displayName_(info.displayName()),
      streaming(false) {
    ui->setupUi(this);
    ui->deviceItemButton->setText(QString::fromStdString(displayName_));
    keepWidthWhenBold();
    // Every row shows the same three icons: read and decoded once, shared by all rows. Never
    // destroyed: pixmaps must not outlive the application object, which goes before statics.
    static const auto *const icons =
        new std::array<QIcon, 3>{QIcon(QStringLiteral(":/images/settings.png")),
                                 QIcon(QStringLiteral(":/images/settings_internal.png")),
                                 QIcon(QStringLiteral(":/images/firmware_update.png"))};
    ui->settingsButton->setIcon((*icons)[0]);
    ui->internalSettingsButton->setIcon((*icons)[1]);
    ui->updateFirmwareButton->setIcon((*icons)[2]);

    ui->internalSettingsButton->hide();
    if (info.family() == Legacy) {
        ui->updateFirmwareButton->hide();
    }

    updateToolTips();

    connect(ui->deviceItemButton, SIGNAL(clicked()), this, SIGNAL(clicked()));
    connect(ui->settingsButton, SIGNAL(clicked()), this, SLOT(openSettingsDialog()));
    connect(ui->internalSettingsButton, SIGNAL(clicked()), this,
            SLOT(openInternalSettingsDialog()));
    connect(ui->updateFirmwareButton, SIGNAL(clicked()), this, SLOT(openFirmwareUpdateDialog()));
}

void DeviceListViewItem::setViewMark(const QColor &colour, const QString &trouble) {
    viewColour_ = colour;
    ui->viewColourLabel->setStyleSheet(
        colour.isValid() ? QStringLiteral("background-color: %1;").arg(colour.name()) : QString());
    ui->viewColourLabel->setVisible(colour.isValid());
    ui->viewTroubleLabel->setText(trouble);
    ui->viewTroubleLabel->setVisible(colour.isValid() && !trouble.isEmpty());
}

DeviceListViewItem::~DeviceListViewItem() {
    if (streaming) {
        deactivate(false);
    }
    finishClosing();
    // An open still in progress uses the device: it has to end (within the device's time-outs)
    // before the device goes; a device it opened is closed again.
    openWanted_ = false;
    if (openThread.joinable()) {
        openThread.join();
        if (device.isOpen()) {
            device.close(false);
        }
    }
    // The scan thread emits through this object: it must be gone before the object is.
    joinScanThread();
    delete ui;
}

bool DeviceListViewItem::activate() {
    finishClosing();
    bool opened = false;
    {
        const BusyCursor busy;
        opened = device.open(openWanted_);
    }
    if (!opened) {
        reportFailure(tr("cannot stream"));
        return false;
    }
    showFailureLine(false);
    return startStreaming();
}

void DeviceListViewItem::startActivation() {
    if (streaming) {
        return;
    }
    showFailureLine(false);
    connecting_ = true;
    setConnectingLook(true);
    if (openThread.joinable()) {
        // The open of a cancelled activation is still waiting on the scanner; this one
        // starts when it has ended.
        openAgain_ = true;
        return;
    }
    if (closeThread_.joinable()) {
        openAfterClose_ = true;  // the last stream's close is still under way
        return;
    }
    startOpenThread();
}

void DeviceListViewItem::startOpenThread() {
    openCancelled_ = false;
    openAgain_ = false;
    openAfterClose_ = false;
    openWanted_ = true;
    try {
        openThread = std::thread([this] {
            // A row clicked while the multi-scanner view lets go of the same scanner opens
            // once the view's stream has.
            const bool opened = device.open(openWanted_);
            QMetaObject::invokeMethod(this, "onOpenFinished", Qt::QueuedConnection,
                                      Q_ARG(bool, opened));
        });
    } catch (const std::system_error &) {
        connecting_ = false;
        setConnectingLook(false);
        reportFailure(tr("cannot stream"));
        emit activationFinished(false);
    }
}

void DeviceListViewItem::cancelActivation() {
    if (!connecting_) {
        return;
    }
    connecting_ = false;
    openCancelled_ = true;
    openWanted_ = false;
    openAgain_ = false;
    openAfterClose_ = false;
    setConnectingLook(false);
}

void DeviceListViewItem::onOpenFinished(bool opened) {
    openThread.join();
    if (openCancelled_) {
        if (opened) {
            device.close(false);
        }
        if (openAgain_) {
            startOpenThread();
        }
        return;
    }
    connecting_ = false;
    setConnectingLook(false);
    if (!opened) {
        reportFailure(tr("cannot stream"));
        emit activationFinished(false);
        return;
    }
    emit activationFinished(startStreaming());
}

bool DeviceListViewItem::startStreaming() {
    setStreamingLook(true);
    ui->internalSettingsButton->setFocus(Qt::OtherFocusReason);

    streaming = true;
    readFailed_ = false;
    identityWanted_ = false;
    try {
        scanThread = std::thread(&DeviceListViewItem::scanLoop, this);
    } catch (const std::system_error &) {
        // No thread, no stream: undo the activation so the item is idle and clickable again.
        streaming = false;
        setStreamingLook(false);
        device.close(false);
        return false;
    }
    return true;
}

void DeviceListViewItem::deactivate(bool failed) {
    if (!streaming) {
        return;
    }
    setStreamingLook(false);

    // Settings dialogs opened from this item go before their device is closed; they delete
    // themselves on close. The firmware dialog is parented to the list and stays.
    for (QDialog *dialog : findChildren<QDialog *>()) {
        dialog->close();
    }

    streaming = false;
    identityWanted_ = false;
    const BusyCursor busy;
    // A scan thread that is asking for the identity stops after the request under way.
    joinScanThread();
    // A scan still waiting for the GUI thread is not shown after the stream stopped.
    latestScan.take();
    if (readFailed_) {
        readFailed_ = false;
        reportFailure(tr("streaming stopped"));
    }
    closeDevice(failed);
}

void DeviceListViewItem::closeDevice(bool failed) {
    // Only the newer family's stop request waits on the scanner; any other close is at once,
    // and the older family's data port is free for whoever streams next.
    if (failed || !device.taviDevice()) {
        device.close(failed);
        return;
    }
    try {
        closeThread_ = std::thread([this] {
            device.close(false);
            QMetaObject::invokeMethod(this, "onCloseFinished", Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        device.close(false);
    }
}

void DeviceListViewItem::finishClosing() {
    if (closeThread_.joinable()) {
        closeThread_.join();
    }
}

void DeviceListViewItem::onCloseFinished() {
    finishClosing();
    if (openAfterClose_) {
        startOpenThread();  // clears openAfterClose_ with the other activation flags
    }
}

void DeviceListViewItem::reportFailure(const QString &what) {
    const QString reason = QString::fromStdString(device.lastFailure());
    lastFailure_ = reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
    lastFailureTime_ = QTime::currentTime().toString(Qt::TextDate);
    updateToolTips();
    showFailureLine(true);
    emit messageEvent(kErrorMessage, QString::fromStdString(device.info().displayName()) +
                                         QStringLiteral(": ") + lastFailure_);
}

// Additive to the row's specified look: the last failure stays in sight under the row (also
// in its tool tip) until the row is clicked again.
void DeviceListViewItem::showFailureLine(bool on) {
    ui->failureLabel->setText(on ? lastFailure_ : QString());
    ui->failureLabel->setToolTip(on ? tr("Failed at %1").arg(lastFailureTime_) : QString());
    ui->failureLabel->setVisible(on);
}

void DeviceListViewItem::joinScanThread() {
    if (scanThread.joinable()) {
        scanThread.join();
    }
}

void DeviceListViewItem::scanLoop() {
    while (streaming) {
        auto scan = std::make_shared<LaserScan>();
        // The read looks at `streaming` before every block, so deactivate() waits for one
        // block at most, also when a scanner sends blocks that never complete a scan.
        if (!device.readLaserScan(*scan, streaming)) {
            // A read cut short by deactivate() is a stop, not a failure.
            readFailed_ = streaming.load();
            break;
        }
        emit laserScanAssembled(scan, device.lastArrival().stampNs);
        // A live view shows the newest scan: a queue of them would show ever older ones, and
        // grow, whenever the GUI thread is slower than the stream.
        if (latestScan.put(std::move(scan))) {
            QMetaObject::invokeMethod(this, "deliverLatestScan", Qt::QueuedConnection);
        }
        if (identityWanted_.exchange(false)) {
            answerIdentity();
        }
    }
    emit failed();
}

bool DeviceListViewItem::requestIdentity() {
    if (!streaming) {
        return false;
    }
    identityWanted_ = true;
    return true;
}

// Scan thread: its requests wait on the scanner, never the GUI thread, and never overlap the
// reads. The answer is queued to this object, so it is dropped if the row goes first.
void DeviceListViewItem::answerIdentity() {
    std::string model, serial, firmware;
    const bool answered = device.queryIdentity(model, serial, firmware, streaming);
    if (!streaming) {
        return;  // stopped meanwhile: nobody waits for it
    }
    QMetaObject::invokeMethod(
        this,
        [this, answered, model = QString::fromStdString(model),
         serial = QString::fromStdString(serial), firmware = QString::fromStdString(firmware)] {
            emit identityAnswered(answered, model, serial, firmware);
        },
        Qt::QueuedConnection);
}

void DeviceListViewItem::deliverLatestScan() {
    if (std::shared_ptr<LaserScan> scan = latestScan.take()) {
        emit laserScanReceived(std::move(scan));
    }
}

void DeviceListViewItem::setStreamingLook(bool on) {
    QPalette palette = ui->deviceItemButton->palette();
    palette.setBrush(QPalette::All, QPalette::ButtonText,
                     QBrush(on ? Qt::darkGreen : Qt::black, Qt::SolidPattern));
    QFont font = ui->deviceItemButton->font();
    font.setWeight(on ? QFont::Bold : QFont::Normal);
    ui->deviceItemButton->setPalette(palette);
    ui->deviceItemButton->setFont(font);

    ui->settingsButton->setEnabled(on);
    ui->internalSettingsButton->setEnabled(on);
    ui->updateFirmwareButton->setEnabled(on);
    updateToolTips();
}

// Additive to the specified looks: the name in italics, and a line in the tool tip, while the
// row waits for its scanner to answer; a click on it then cancels.
void DeviceListViewItem::setConnectingLook(bool on) {
    QFont font = ui->deviceItemButton->font();
    font.setItalic(on);
    ui->deviceItemButton->setFont(font);
    updateToolTips();
}

void DeviceListViewItem::keepWidthWhenBold() {
    // Streaming sets the name in bold; a row that grew then would push its icon buttons
    // sideways under the pointer. Reserve the bold width from the start.
    QPushButton *button = ui->deviceItemButton;
    QFont bold = button->font();
    bold.setWeight(QFont::Bold);
    const QString text = button->text();
    const int extra = QFontMetrics(bold).horizontalAdvance(text) -
                      QFontMetrics(button->font()).horizontalAdvance(text);
    const int width = button->sizeHint().width() + qMax(0, extra);
    button->setMinimumWidth(qMax(button->minimumWidth(), width));
}

void DeviceListViewItem::updateToolTips() {
    QStringList lines;
    for (const auto &line : describeDevice(device.info())) {
        lines << QString::fromStdString(line.first) + QStringLiteral(": ") +
                     QString::fromStdString(line.second);
    }
    if (connecting_) {
        lines << tr("Connecting... (click to cancel)");
    }
    if (!lastFailure_.isEmpty()) {
        lines << tr("Last failure (%1): %2").arg(lastFailureTime_, lastFailure_);
    }
    ui->deviceItemButton->setToolTip(lines.join(QLatin1Char('\n')));

    const QString why = tr("stream the scanner to change its settings");
    ui->settingsButton->setToolTip(ui->settingsButton->isEnabled()
                                       ? tr("Settings of this scanner")
                                       : tr("Settings of this scanner (%1)").arg(why));
    ui->internalSettingsButton->setToolTip(
        ui->internalSettingsButton->isEnabled()
            ? tr("Internal settings of this scanner")
            : tr("Internal settings of this scanner (%1)").arg(why));
    ui->updateFirmwareButton->setToolTip(
        ui->updateFirmwareButton->isEnabled()
            ? tr("Update the firmware of this scanner")
            : tr("Update the firmware of this scanner (stream the scanner to update it)"));
}

void DeviceListViewItem::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    ui->deviceItemButton->setFocus(Qt::OtherFocusReason);
}

void DeviceListViewItem::openSettingsDialog() {
    QDialog *dialog = nullptr;
    if (tavi_sdk::Device *tavi = device.taviDevice()) {
        dialog = new TaviSettingsDialog(tavi, this);
    } else if (orva20_sdk::Device *legacy = device.legacyDevice()) {
        dialog = new LegacySettingsDialog(legacy, this);
    } else {
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, SIGNAL(rebootPending()), this, SLOT(onDeviceRebootPending()));
    placeDialogBesideScan(dialog, this);
    dialog->show();
}

void DeviceListViewItem::openInternalSettingsDialog() {
    QDialog *dialog = nullptr;
    if (tavi_sdk::Device *tavi = device.taviDevice()) {
        dialog = new TaviInternalSettingsDialog(tavi, this);
    } else if (orva20_sdk::Device *legacy = device.legacyDevice()) {
        dialog = new LegacyInternalSettingsDialog(legacy, this);
    } else {
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void DeviceListViewItem::openFirmwareUpdateDialog() {
    // Parented to the list and sharing the device, so that it outlives this item.
    const std::shared_ptr<tavi_sdk::Device> tavi = device.sharedTaviDevice();
    if (!tavi) {
        return;
    }
    auto *dialog = new TaviUpdateFirmwareDialog(tavi, parentWidget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void DeviceListViewItem::onDeviceRebootPending() {
    // Owned by the window, not by this row: a detach may delete the row while the question
    // is open, and a failed stream closes the row's dialogs. Its answer goes to the log
    // through the list, which outlives the row.
    auto *question = new RebootQuestion(device, this, window());
    connect(question, SIGNAL(messageEvent(QtMsgType, QString, bool)),
            messageRelay_ ? messageRelay_.data() : this,
            SIGNAL(messageEvent(QtMsgType, QString, bool)));
    question->open();
}

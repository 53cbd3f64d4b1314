#include "gui/devices/DeviceListViewItem.h"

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
#include "gui/devices/DeviceListView.h"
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
    : QWidget(parent), ui(new DeviceListViewItemForm), device(info), streaming(false) {
    ui->setupUi(this);
    ui->deviceItemButton->setText(QString::fromStdString(info.displayName()));
    keepWidthWhenBold();
    ui->settingsButton->setIcon(QIcon(QStringLiteral(":/images/settings.png")));
    ui->internalSettingsButton->setIcon(QIcon(QStringLiteral(":/images/settings_internal.png")));
    ui->updateFirmwareButton->setIcon(QIcon(QStringLiteral(":/images/firmware_update.png")));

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

DeviceListViewItem::~DeviceListViewItem() {
    if (streaming) {
        deactivate(false);
    }
    // The scan thread emits through this object: it must be gone before the object is.
    joinScanThread();
    delete ui;
}

bool DeviceListViewItem::activate() {
    bool opened = false;
    {
        const BusyCursor busy;
        opened = device.open();
    }
    if (!opened) {
        reportFailure(tr("cannot stream"));
        return false;
    }
    setStreamingLook(true);
    ui->internalSettingsButton->setFocus(Qt::OtherFocusReason);

    streaming = true;
    readFailed_ = false;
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
    const BusyCursor busy;
    joinScanThread();
    device.close(failed);
    if (readFailed_) {
        readFailed_ = false;
        reportFailure(tr("streaming stopped"));
    }
}

void DeviceListViewItem::reportFailure(const QString &what) {
    const QString reason = QString::fromStdString(device.lastFailure());
    lastFailure_ = reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
    lastFailureTime_ = QTime::currentTime().toString(Qt::TextDate);
    updateToolTips();
    emit messageEvent(kErrorMessage, QString::fromStdString(device.info().displayName()) +
                                         QStringLiteral(": ") + lastFailure_);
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
        emit laserScanReceived(scan);
    }
    emit failed();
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
    auto *question = new RebootQuestion(this, window());
    if (auto *list = qobject_cast<DeviceListView *>(parentWidget())) {
        connect(question, SIGNAL(messageEvent(QtMsgType, QString, bool)), list,
                SIGNAL(messageEvent(QtMsgType, QString, bool)));
    } else {
        connect(question, SIGNAL(messageEvent(QtMsgType, QString, bool)), this,
                SIGNAL(messageEvent(QtMsgType, QString, bool)));
    }
    question->open();
}

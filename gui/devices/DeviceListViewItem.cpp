#include "gui/devices/DeviceListViewItem.h"

#include <system_error>

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QShowEvent>

#include "core/LaserScan.h"
#include "gui/devices/DeviceListViewItemForm.h"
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
    ui->settingsButton->setIcon(QIcon(QStringLiteral(":/images/settings.png")));
    ui->internalSettingsButton->setIcon(QIcon(QStringLiteral(":/images/settings_internal.png")));
    ui->updateFirmwareButton->setIcon(QIcon(QStringLiteral(":/images/firmware_update.png")));

    ui->internalSettingsButton->hide();
    if (info.family() == Legacy) {
        ui->updateFirmwareButton->hide();
    }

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
    if (!device.open()) {
        return false;
    }
    setStreamingLook(true);
    ui->internalSettingsButton->setFocus(Qt::OtherFocusReason);

    streaming = true;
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
    joinScanThread();
    device.close(failed);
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
    // The question runs a nested event loop in which a detach may delete this item.
    const QPointer<DeviceListViewItem> self(this);
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Device Reboot Required"),
        tr("Some of your changes will only take effect after rebooting the device. Would you "
           "like to do it now?"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (!self || answer != QMessageBox::Ok) {
        return;
    }
    if (tavi_sdk::Device *tavi = device.taviDevice()) {
        tavi->reboot();
    } else if (orva20_sdk::Device *legacy = device.legacyDevice()) {
        legacy->reboot();
    }
}

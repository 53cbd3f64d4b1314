#include "gui/devices/DeviceListView.h"

#include <functional>
#include <string>

#include <QGuiApplication>
#include <QList>
#include <QMetaType>
#include <QVBoxLayout>

#include "core/LaserScan.h"
#include "gui/devices/DeviceListViewForm.h"
#include "gui/devices/DeviceListViewItem.h"
#include "gui/devices/MessageLevel.h"
#include "sdk/orva20/scanner/DeviceScanner.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"

DeviceListView::DeviceListView(QWidget *parent)
    : DeviceListView(parent, DeviceListDiscovery::product()) {}

DeviceListView::DeviceListView(QWidget *parent, DeviceListDiscovery discovery)
    : QWidget(parent),
      ui(new DeviceListViewForm),
      monitor(std::move(discovery.usbScanner), std::move(discovery.lanScanner)),
      manager(discovery.taviManager ? discovery.taviManager : &tavi_sdk::DeviceManager::instance()),
      activeItem_(nullptr) {
    ui->setupUi(this);

    qRegisterMetaType<std::shared_ptr<GenericDeviceInfo>>("std::shared_ptr<GenericDeviceInfo>");
    qRegisterMetaType<std::shared_ptr<LaserScan>>("std::shared_ptr<LaserScan>");
    qRegisterMetaType<QtMsgType>("QtMsgType");

    connect(this, SIGNAL(deviceAttached(std::shared_ptr<GenericDeviceInfo>)), this,
            SLOT(onDeviceAttached(std::shared_ptr<GenericDeviceInfo>)));
    connect(this, SIGNAL(deviceDetached(std::shared_ptr<GenericDeviceInfo>)), this,
            SLOT(onDeviceDetached(std::shared_ptr<GenericDeviceInfo>)));

    monitor.registerDeviceEventCallback(std::bind(&DeviceListView::onLegacyDeviceEvent, this,
                                                  std::placeholders::_1, std::placeholders::_2));
    monitor.startMonitoring();

    if (discovery.taviNotifier) {
        taviNotifier_ = discovery.taviNotifier;
        taviNotifierReady_ = manager->registerNotifier(discovery.taviNotifier);
    }
    manager->registerDeviceEventCallback(std::bind(&DeviceListView::onTaviDeviceEvent, this,
                                                   std::placeholders::_1, std::placeholders::_2));
    manager->startMonitoring();
}

DeviceListView::~DeviceListView() {
    // Both sources stop first, because their callbacks hold a plain pointer to this object.
    monitor.stopMonitoring();
    manager->stopMonitoring();
    // The manager outlives this list; no notifier runs now, so the callback can go.
    manager->registerDeviceEventCallback(nullptr);
    // Frees only the form record; the layout and the rows are children of this widget and go with
    // the QWidget base.
    delete ui;
}

bool DeviceListView::taviDiscoveryUnavailable() const {
    if (!taviNotifier_) {
        return false;
    }
    // The product's notifier tells when its browse gets through later.
    if (auto *dnsSd = dynamic_cast<const tavi_sdk::DnsSdDeviceNotifier *>(taviNotifier_)) {
        return !dnsSd->connected();
    }
    return !taviNotifierReady_;
}

void DeviceListView::onLegacyDeviceEvent(orva20_sdk::DeviceEvent event,
                                         orva20_sdk::DeviceInfo info) {
    auto record = std::make_shared<GenericDeviceInfo>(info);
    // Any event other than Attached counts as a detach.
    if (event != orva20_sdk::DeviceEvent::Attached) {
        emit deviceDetached(record);
    } else {
        emit deviceAttached(record);
    }
}

void DeviceListView::onTaviDeviceEvent(tavi_sdk::DeviceEvent event,
                                       const tavi_sdk::DeviceInfo &info) {
    auto record = std::make_shared<GenericDeviceInfo>(info);
    if (event != tavi_sdk::Attached) {
        emit deviceDetached(record);
    } else {
        emit deviceAttached(record);
    }
}

void DeviceListView::onDeviceAttached(std::shared_ptr<GenericDeviceInfo> device_info) {
    // One row per scanner, whoever reports it: discovery, a second discovery source or an
    // address the user gave. The row that came first stays, with its state and name.
    for (int i = 0; i < ui->verticalLayout->count(); ++i) {
        auto *item = qobject_cast<DeviceListViewItem *>(ui->verticalLayout->itemAt(i)->widget());
        if (item && item->deviceInfo() == *device_info) {
            return;
        }
    }
    const std::string name = device_info->displayName();
    // The rows are sorted by name and equal names keep their arrival order: the new row goes
    // before the first whose name is greater, found by bisection.
    int low = 0;
    int high = ui->verticalLayout->count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        auto *item =
            qobject_cast<DeviceListViewItem *>(ui->verticalLayout->itemAt(middle)->widget());
        if (item && item->displayName() > name) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    const int index = low;

    auto *item = new DeviceListViewItem(*device_info);
    item->setMessageRelay(this);
    connect(item, SIGNAL(messageEvent(QtMsgType, QString, bool)), this,
            SIGNAL(messageEvent(QtMsgType, QString, bool)));
    connect(item, SIGNAL(clicked()), this, SLOT(onItemClicked()));
    connect(item, SIGNAL(laserScanReceived(std::shared_ptr<LaserScan>)), this,
            SIGNAL(laserScanReceived(std::shared_ptr<LaserScan>)));
    connect(item, SIGNAL(failed()), this, SLOT(onItemFailed()));
    connect(item, SIGNAL(activationFinished(bool)), this, SLOT(onItemActivationFinished(bool)));
    ui->verticalLayout->insertWidget(index, item);
}

void DeviceListView::onDeviceDetached(std::shared_ptr<GenericDeviceInfo> device_info) {
    // The rows are collected first, so the search does not walk a layout that the removal below
    // changes.
    QList<DeviceListViewItem *> items;
    for (int i = 0; i < ui->verticalLayout->count(); ++i) {
        if (auto *item =
                qobject_cast<DeviceListViewItem *>(ui->verticalLayout->itemAt(i)->widget())) {
            items.append(item);
        }
    }
    for (DeviceListViewItem *item : items) {
        if (item->deviceInfo() == *device_info) {
            // Cancelling emits no activationFinished, so the pointer has to be cleared here.
            if (item == connectingItem_) {
                item->cancelActivation();
                connectingItem_ = nullptr;
            }
            if (item == activeItem_) {
                deactivateActiveItem(true);
                emit messageEvent(
                    kErrorMessage,
                    tr("%1: streaming stopped: scanner detached")
                        .arg(QString::fromStdString(item->deviceInfo().displayName())));
            }
            // The destructor waits for an open still in progress, so this can block for a while.
            // One detach removes one row, the first that matches.
            delete item;
            return;
        }
    }
}

void DeviceListView::onItemClicked() {
    auto *item = qobject_cast<DeviceListViewItem *>(sender());
    if (!item) {
        return;
    }
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        // Added to the view beside the others: the row hands its scanner over.
        if (item == connectingItem_) {
            connectingItem_ = nullptr;
            item->cancelActivation();
        }
        if (item == activeItem_) {
            deactivateActiveItem(false);
        }
        emit itemControlClicked(item);
        return;
    }
    emit itemPlainClicked(item);
    if (item == activeItem_) {
        deactivateActiveItem(false);
        return;
    }
    // A click on the row that is still connecting cancels it; a click on another row cancels
    // it too and connects that one instead.
    if (connectingItem_) {
        DeviceListViewItem *connecting = connectingItem_;
        connectingItem_ = nullptr;
        connecting->cancelActivation();
        if (connecting == item) {
            return;
        }
    }
    if (activeItem_) {
        deactivateActiveItem(false);
    }
    // Opening waits on the scanner (connecting, the first request): not on the GUI thread.
    connectingItem_ = item;
    item->startActivation();
}

void DeviceListView::onItemActivationFinished(bool streaming) {
    auto *item = qobject_cast<DeviceListViewItem *>(sender());
    if (!item || item != connectingItem_) {
        return;
    }
    connectingItem_ = nullptr;
    // On false there is nothing to undo, as the row has already reset its own look and state.
    if (streaming) {
        activeItem_ = item;
        emit itemActivated();
    }
}

void DeviceListView::onItemFailed() {
    // Every scan thread ends with failed(), also after a normal stop; only the streaming
    // item's counts.
    if (activeItem_ && sender() == activeItem_) {
        deactivateActiveItem(true);
    }
}

void DeviceListView::stopActiveItem() {
    if (activeItem_) {
        deactivateActiveItem(false);
    }
}

// Needs a non-null activeItem_, which the callers check. The pointer is cleared before
// itemDeactivated() goes out, so receivers already see no active item. The flag is passed on to
// the closing of the device.
void DeviceListView::deactivateActiveItem(bool failed) {
    DeviceListViewItem *item = activeItem_;
    item->deactivate(failed);
    activeItem_ = nullptr;
    emit itemDeactivated();
}

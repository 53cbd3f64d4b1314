// The device list with real signals on the offscreen platform: sorted insertion, streaming,
// switching, detaching and failures, with both simulated scanners on loopback and no
// discovery traffic (the list gets no scanners and no DNS-SD notifier).

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

#include "core/GenericDeviceInfo.h"
#include "core/LaserScan.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "gui/devices/MessageLevel.h"
#include "gui/dialogs/BusyCursor.h"
#include "resources/QuillonResources.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

constexpr int kWaitMs = 15000;  // generous: a loaded machine under ASan

std::shared_ptr<GenericDeviceInfo> legacyRecord(uint32_t hostAddress, uint16_t dataPort) {
    return std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(orva20_sdk::LanLocation(
        qToBigEndian<uint32_t>(hostAddress), qToBigEndian<uint16_t>(dataPort))));
}

std::shared_ptr<GenericDeviceInfo> taviRecord(const char *model, uint16_t port,
                                              const std::string &name = "sim") {
    const auto location = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, port);
    tavi_sdk::DeviceInfo info(name, &location);
    info.properties()["model"] = model;
    return std::make_shared<GenericDeviceInfo>(info);
}

// A newer-family record without a location: its display name is the model alone.
std::shared_ptr<GenericDeviceInfo> namedRecord(const char *model, const std::string &name) {
    tavi_sdk::DeviceInfo info(name, nullptr);
    if (model) {
        info.properties()["model"] = model;
    }
    return std::make_shared<GenericDeviceInfo>(info);
}

QPushButton *button(DeviceListViewItem *item, const char *name) {
    return item->findChild<QPushButton *>(QString::fromLatin1(name));
}

bool looksStreaming(DeviceListViewItem *item) {
    QPushButton *device = button(item, "deviceItemButton");
    return device->font().weight() == QFont::Bold &&
           device->palette().brush(QPalette::Active, QPalette::ButtonText).color() ==
               QColor(Qt::darkGreen) &&
           button(item, "settingsButton")->isEnabled() &&
           button(item, "updateFirmwareButton")->isEnabled();
}

bool looksIdle(DeviceListViewItem *item) {
    QPushButton *device = button(item, "deviceItemButton");
    return device->font().weight() == QFont::Normal &&
           !button(item, "settingsButton")->isEnabled() &&
           !button(item, "internalSettingsButton")->isEnabled() &&
           !button(item, "updateFirmwareButton")->isEnabled();
}

// Every scan the list relays, in order (the list's signal reaches it on the GUI thread).
struct ScanCollector {
    explicit ScanCollector(DeviceListView *list) {
        connection = QObject::connect(
            list, &DeviceListView::laserScanReceived,
            [this](std::shared_ptr<LaserScan> scan) { received.push_back(std::move(scan)); });
    }
    ~ScanCollector() { QObject::disconnect(connection); }
    std::vector<std::shared_ptr<LaserScan>> received;
    QMetaObject::Connection connection;
};

// Every message a list or item emits, with its level.
struct MessageLog {
    template <class Source>
    explicit MessageLog(Source *source) {
        connection = QObject::connect(source, &Source::messageEvent,
                                      [this](QtMsgType level, const QString &message, bool) {
                                          entries.push_back({level, message});
                                      });
    }
    ~MessageLog() { QObject::disconnect(connection); }
    bool contains(QtMsgType level, const char *part) const {
        for (const auto &entry : entries) {
            if (entry.first == level && entry.second.contains(QLatin1String(part))) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::pair<QtMsgType, QString>> entries;
    QMetaObject::Connection connection;
};

// How many requests of that method the simulated scanner received.
int requestsOf(const tavi_sim::Simulator &simulator, const std::string &method) {
    int count = 0;
    for (const std::string &line : simulator.requestLog()) {
        if (line == method || line.rfind(method + " ", 0) == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace

class DeviceListViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void insertsSortedIncludingPrefixesAndEqualNames();
    void queuesAttachEventsFromOtherThreads();
    void itemsShowOnlyTheirFamilysButtons();
    void clickingStreamsSwitchesAndStops();
    void detachingTheStreamingItemStopsItAsFailed();
    void detachingMatchesTheScannersAddress();
    void aScannerReportedTwiceKeepsOneRow_data();
    void aScannerReportedTwiceKeepsOneRow();
    void activationFailureLeavesNoActiveItem();
    void stalledScannerReturnsItsItemToIdle();
    void stoppingAScannerThatStoppedAnsweringReturnsAtOnce();
    void detachingDuringABlockedReadJoinsTheScanThread();
    void deactivationClosesTheItemsDialogsOnly();
    void rebootQuestionCancelSendsNothingOkReboots();
    void rebootQuestionOutlivesItsItem_data();
    void rebootQuestionOutlivesItsItem();
    void destroyingStreamingItemsKeepsTheSharedDevice();
    void rowsDescribeTheirScannerAndTheirButtons();
    void failuresReachTheLogAndTheRowsToolTip_data();
    void failuresReachTheLogAndTheRowsToolTip();
    void streamingRowKeepsItsWidth();
    void aSilentScannerNeverBlocksTheWindow();
    void aBusyGuiThreadIsHandedOnlyTheNewestScan();

private:
    std::vector<DeviceListViewItem *> items() const;
    DeviceListViewItem *itemNamed(const QString &text) const;
    void attach(std::shared_ptr<GenericDeviceInfo> record);
    void click(DeviceListViewItem *item);
    void startSimulators();
    bool scanOfSize(ScanCollector &scans, size_t size, int timeoutMs = kWaitMs);

    tavi_sdk::DeviceManager manager;  // the list's own, not the process-wide one
    DeviceListView *list = nullptr;
    std::unique_ptr<orva20_sim::Simulator> legacySim;
    std::unique_ptr<tavi_sim::Simulator> taviSim;
    uint16_t legacyDataPort = 0;
};

void DeviceListViewTest::initTestCase() {
    // The rows read their icons from the program's resources, as the program does.
    initQuillonResources();
}

void DeviceListViewTest::init() {
    DeviceListDiscovery discovery;
    discovery.taviManager = &manager;
    list = new DeviceListView(nullptr, std::move(discovery));
    list->show();
}

void DeviceListViewTest::cleanup() {
    delete list;
    list = nullptr;
    legacySim.reset();
    taviSim.reset();
}

std::vector<DeviceListViewItem *> DeviceListViewTest::items() const {
    std::vector<DeviceListViewItem *> result;
    auto *layout = list->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *item = qobject_cast<DeviceListViewItem *>(layout->itemAt(i)->widget())) {
            result.push_back(item);
        }
    }
    return result;
}

DeviceListViewItem *DeviceListViewTest::itemNamed(const QString &text) const {
    for (DeviceListViewItem *item : items()) {
        if (button(item, "deviceItemButton")->text() == text) {
            return item;
        }
    }
    return nullptr;
}

void DeviceListViewTest::attach(std::shared_ptr<GenericDeviceInfo> record) {
    emit list->deviceAttached(std::move(record));
}

// Clicks the row and waits until what the click started (opening the scanner) has ended.
void DeviceListViewTest::click(DeviceListViewItem *item) {
    QTest::mouseClick(button(item, "deviceItemButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return list->connectingItem() == nullptr; }, kWaitMs));
}

void DeviceListViewTest::startSimulators() {
    legacyDataPort = freeUdpPort();
    orva20_sim::SimulatorConfig legacy;
    legacy.bindAddress = "127.0.0.1";
    legacy.commandPort = 0;
    legacy.peerAddress = "127.0.0.1";
    legacy.dataPort = legacyDataPort;
    legacy.pointsPerPacket = 16;
    legacy.scanRate = 20.0;
    legacySim = std::make_unique<orva20_sim::Simulator>(legacy);
    legacySim->start();

    tavi_sim::SimOptions tavi;
    tavi.port = 0;
    tavi.bootloaderPort = 0;
    tavi.scanFrequency = 30;
    tavi.pointsPerBlock = 96;
    tavi.rebootDelayMs = 200;
    taviSim = std::make_unique<tavi_sim::Simulator>(tavi);
    taviSim->start();

    attach(legacyRecord(0x7F000001, legacyDataPort));
    attach(taviRecord("TAVI-S1", taviSim->port()));
}

// Waits for a scan of the given sample count among those received (and drops what it saw).
bool DeviceListViewTest::scanOfSize(ScanCollector &scans, size_t size, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (!scans.received.empty()) {
            std::shared_ptr<LaserScan> scan = scans.received.front();
            scans.received.erase(scans.received.begin());
            if (scan && scan->ranges.size() == size) {
                return true;
            }
        }
        QTest::qWait(20);
    }
    return false;
}

void DeviceListViewTest::insertsSortedIncludingPrefixesAndEqualNames() {
    attach(namedRecord("B", "b"));
    attach(legacyRecord(0x0A000001, 2368));
    attach(namedRecord("AB", "ab"));
    attach(namedRecord("A", "a"));
    attach(namedRecord("Same", "first"));
    attach(namedRecord("a", "lower"));
    attach(namedRecord("Same", "second"));
    attach(namedRecord(nullptr, "nomodel"));
    attach(namedRecord("A", "a-again"));

    std::vector<std::string> names;
    std::vector<std::string> instances;
    for (DeviceListViewItem *item : items()) {
        names.push_back(button(item, "deviceItemButton")->text().toStdString());
        const auto *info = item->deviceInfo().taviInfo();
        instances.push_back(info ? info->name() : "legacy");
    }
    const std::vector<std::string> expected = {
        "", "A", "A", "AB", "B", "ORVA-20C [LAN 10.0.0.1:2368]", "Same", "Same", "a"};
    QCOMPARE(names, expected);
    const std::vector<std::string> expectedInstances = {"nomodel", "a",     "a-again", "ab",   "b",
                                                        "legacy",  "first", "second",  "lower"};
    QCOMPARE(instances, expectedInstances);
}

void DeviceListViewTest::queuesAttachEventsFromOtherThreads() {
    std::thread discovery([this] {
        emit list->deviceAttached(namedRecord("Z", "z"));
        emit list->deviceAttached(namedRecord("Y", "y"));
    });
    discovery.join();
    QCOMPARE(items().size(), size_t(0));  // queued until the event loop runs
    QTRY_COMPARE_WITH_TIMEOUT(items().size(), size_t(2), kWaitMs);
    QCOMPARE(button(items()[0], "deviceItemButton")->text(), QStringLiteral("Y"));

    std::thread detach([this] { emit list->deviceDetached(namedRecord("Y", "other name")); });
    detach.join();
    // Records without a location never compare equal, so nothing goes.
    QTest::qWait(50);
    QCOMPARE(items().size(), size_t(2));
}

void DeviceListViewTest::itemsShowOnlyTheirFamilysButtons() {
    attach(legacyRecord(0x0A000001, 2368));
    attach(taviRecord("TAVI-S1", 2104));
    DeviceListViewItem *older = itemNamed(QStringLiteral("ORVA-20C [LAN 10.0.0.1:2368]"));
    DeviceListViewItem *newer = itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:2104]"));
    QVERIFY(older && newer);
    for (DeviceListViewItem *item : {older, newer}) {
        QVERIFY(looksIdle(item));
        QVERIFY(!button(item, "settingsButton")->isHidden());
        QVERIFY(button(item, "internalSettingsButton")->isHidden());
        // A QIcon of a missing file need not be null; a missing file gives no picture.
        QVERIFY(!button(item, "settingsButton")->icon().pixmap(QSize(16, 16)).isNull());
        QVERIFY(!button(item, "updateFirmwareButton")->icon().pixmap(QSize(16, 16)).isNull());
        QVERIFY(button(item, "settingsButton")->text().isEmpty());
    }
    QVERIFY(button(older, "updateFirmwareButton")->isHidden());
    QVERIFY(!button(newer, "updateFirmwareButton")->isHidden());
}

void DeviceListViewTest::clickingStreamsSwitchesAndStops() {
    startSimulators();
    QSignalSpy activated(list, SIGNAL(itemActivated()));
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    ScanCollector scans(list);
    MessageLog log(list);
    DeviceListViewItem *older =
        itemNamed(QStringLiteral("ORVA-20C [LAN 127.0.0.1:%1]").arg(legacyDataPort));
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    QVERIFY(older && newer);

    click(older);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(list->activeItem(), older);
    QVERIFY(looksStreaming(older));
    QVERIFY(scanOfSize(scans, 24 * 16));

    // A device attached while another streams goes to its place; streaming goes on.
    attach(namedRecord("A first", "x"));
    QCOMPARE(button(items()[0], "deviceItemButton")->text(), QStringLiteral("A first"));
    QCOMPARE(list->activeItem(), older);
    QVERIFY(scanOfSize(scans, 24 * 16));

    click(newer);
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(list->activeItem(), newer);
    QVERIFY(looksIdle(older));
    QVERIFY(looksStreaming(newer));
    QVERIFY(scanOfSize(scans, 8 * 96));

    // The failed() of an item that is not streaming is ignored.
    emit older->failed();
    QCOMPARE(list->activeItem(), newer);
    QCOMPARE(deactivated.count(), 1);
    QVERIFY(scanOfSize(scans, 8 * 96));

    // A click on the streaming item stops it, telling the device first.
    QCOMPARE(requestsOf(*taviSim, "scan/startStreaming"), 1);
    QCOMPARE(requestsOf(*taviSim, "scan/stopStreaming"), 0);
    click(newer);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(*taviSim, "scan/stopStreaming"), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!newer->isClosing(), kWaitMs);
    QCOMPARE(deactivated.count(), 2);
    QCOMPARE(list->activeItem(), nullptr);
    QVERIFY(looksIdle(newer));
    QTest::qWait(100);  // scans already queued may still arrive
    scans.received.clear();
    QTest::qWait(300);
    QCOMPARE(scans.received.size(), size_t(0));
    QCOMPARE(activated.count(), 2);
    // Switching and stopping cut reads short; neither is reported as a failure.
    QVERIFY(!log.contains(kErrorMessage, "streaming stopped"));
}

void DeviceListViewTest::detachingTheStreamingItemStopsItAsFailed() {
    startSimulators();
    MessageLog messages(list);
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    ScanCollector scans(list);
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    click(newer);
    QCOMPARE(list->activeItem(), newer);
    QVERIFY(scanOfSize(scans, 8 * 96));

    // A detach that matches nothing changes nothing.
    emit list->deviceDetached(taviRecord("TAVI-S1", static_cast<uint16_t>(taviSim->port() + 1)));
    emit list->deviceDetached(legacyRecord(0x7F000002, legacyDataPort));
    QCOMPARE(items().size(), size_t(2));
    QCOMPARE(list->activeItem(), newer);
    QCOMPARE(deactivated.count(), 0);

    // Same address and port under another instance name: the streaming item goes.
    const QPointer<DeviceListViewItem> watched(newer);
    emit list->deviceDetached(taviRecord("other model", taviSim->port(), "other"));
    QVERIFY(watched.isNull());
    QCOMPARE(items().size(), size_t(1));
    QCOMPARE(list->activeItem(), nullptr);
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(requestsOf(*taviSim, "scan/stopStreaming"), 0);  // stopped as failed
    QVERIFY(messages.contains(
        kErrorMessage, qPrintable(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]: streaming stopped: "
                                                 "scanner detached")
                                      .arg(taviSim->port()))));
    // The device's stream ends with its connection; the failed() its scan thread emitted
    // arrives for an item that is gone and is ignored.
    QTRY_COMPARE_WITH_TIMEOUT(taviSim->command("status").find("streams=0") != std::string::npos,
                              true, kWaitMs);
    QTest::qWait(50);
    QCOMPARE(deactivated.count(), 1);
}

void DeviceListViewTest::detachingMatchesTheScannersAddress() {
    attach(legacyRecord(0x0A000005, 2000));
    attach(legacyRecord(0x0A000006, 2000));
    QCOMPARE(items().size(), size_t(2));
    // Older LAN devices compare by address: the port of the event does not matter.
    emit list->deviceDetached(legacyRecord(0x0A000005, 4000));
    QCOMPARE(items().size(), size_t(1));
    QVERIFY(itemNamed(QStringLiteral("ORVA-20C [LAN 10.0.0.6:2000]")));
}

void DeviceListViewTest::aScannerReportedTwiceKeepsOneRow_data() {
    QTest::addColumn<std::shared_ptr<GenericDeviceInfo>>("first");
    QTest::addColumn<std::shared_ptr<GenericDeviceInfo>>("second");
    QTest::addColumn<int>("rows");
    auto usb = [](uint8_t bus, uint8_t address) {
        return std::make_shared<GenericDeviceInfo>(
            orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(bus, address)));
    };
    // Discovery's record and the one an address gives differ in all but family and place.
    QTest::newRow("TAVI, same address and port")
        << taviRecord("TAVI-S1", 2104, "TAVI-S1 SIM-000001") << taviRecord("TAVI-S1", 2104, "")
        << 1;
    QTest::newRow("TAVI, another port")
        << taviRecord("TAVI-S1", 2104) << taviRecord("TAVI-S1", 2105) << 2;
    QTest::newRow("ORVA-20 LAN, same address")
        << legacyRecord(0x0A000005, 2368) << legacyRecord(0x0A000005, 0) << 1;
    QTest::newRow("ORVA-20 LAN, another address")
        << legacyRecord(0x0A000005, 2368) << legacyRecord(0x0A000006, 2368) << 2;
    QTest::newRow("USB, same bus and address") << usb(1, 5) << usb(1, 5) << 1;
    QTest::newRow("USB, another address") << usb(1, 5) << usb(1, 6) << 2;
    QTest::newRow("USB and LAN") << usb(1, 5) << legacyRecord(0x01000005, 2368) << 2;
}

// Whichever comes first stays, streaming or not: the second report of a scanner adds nothing.
void DeviceListViewTest::aScannerReportedTwiceKeepsOneRow() {
    QFETCH(std::shared_ptr<GenericDeviceInfo>, first);
    QFETCH(std::shared_ptr<GenericDeviceInfo>, second);
    QFETCH(int, rows);
    attach(first);
    DeviceListViewItem *kept = items().front();
    attach(second);
    const std::vector<DeviceListViewItem *> after = items();
    QCOMPARE(int(after.size()), rows);
    QVERIFY(std::find(after.begin(), after.end(), kept) != after.end());
}

void DeviceListViewTest::activationFailureLeavesNoActiveItem() {
    startSimulators();
    QSignalSpy activated(list, SIGNAL(itemActivated()));
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    // An older device whose data channel port is taken cannot be opened.
    const uint16_t takenPort = freeUdpPort();
    asio::io_context io;
    asio::ip::udp::socket blocker(io,
                                  asio::ip::udp::endpoint(asio::ip::address_v4::any(), takenPort));
    attach(legacyRecord(0x7F000003, takenPort));
    DeviceListViewItem *broken =
        itemNamed(QStringLiteral("ORVA-20C [LAN 127.0.0.3:%1]").arg(takenPort));
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    QVERIFY(broken && newer);

    click(broken);
    QCOMPARE(activated.count(), 0);
    QCOMPARE(list->activeItem(), nullptr);
    QVERIFY(looksIdle(broken));

    // The streaming item stops first, then the second fails to open: none streams.
    click(newer);
    QCOMPARE(list->activeItem(), newer);
    click(broken);
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(list->activeItem(), nullptr);
    QVERIFY(looksIdle(newer));
    QVERIFY(looksIdle(broken));
}

void DeviceListViewTest::stalledScannerReturnsItsItemToIdle() {
    startSimulators();
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    ScanCollector scans(list);
    DeviceListViewItem *older =
        itemNamed(QStringLiteral("ORVA-20C [LAN 127.0.0.1:%1]").arg(legacyDataPort));
    click(older);
    QVERIFY(scanOfSize(scans, 24 * 16));

    orva20_sim::SimulatorFaults stalled;
    stalled.stallStream = true;
    legacySim->setFaults(stalled);
    QTRY_COMPARE_WITH_TIMEOUT(deactivated.count(), 1, kWaitMs);
    QCOMPARE(list->activeItem(), nullptr);
    QVERIFY(looksIdle(older));
    QCOMPARE(items().size(), size_t(2));  // it stays in the list

    legacySim->setFaults(orva20_sim::SimulatorFaults());
    scans.received.clear();
    click(older);
    QCOMPARE(list->activeItem(), older);
    QVERIFY(scanOfSize(scans, 24 * 16));
}

// The stop request waits on the scanner; one that stopped answering would hold the window for a
// whole request time-out. The row is idle at once, the request still goes out, and a click
// while it is under way streams again once the close has ended.
void DeviceListViewTest::stoppingAScannerThatStoppedAnsweringReturnsAtOnce() {
    startSimulators();
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    ScanCollector scans(list);
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    click(newer);
    QVERIFY(scanOfSize(scans, 8 * 96));

    QCOMPARE(taviSim->command("silent on"), "ok");
    QTest::mouseClick(button(newer, "deviceItemButton"), Qt::LeftButton);
    // Back from the click while the request still waits for its answer.
    QVERIFY(newer->isClosing());
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(list->activeItem(), nullptr);
    QVERIFY(looksIdle(newer));
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(*taviSim, "scan/stopStreaming"), 1, kWaitMs);

    QTest::mouseClick(button(newer, "deviceItemButton"), Qt::LeftButton);
    QVERIFY(newer->isConnecting());
    QCOMPARE(taviSim->command("silent off"), "ok");
    QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), newer, kWaitMs);
    QVERIFY(!newer->isClosing());
    QVERIFY(looksStreaming(newer));
    scans.received.clear();
    QVERIFY(scanOfSize(scans, 8 * 96));
}

void DeviceListViewTest::detachingDuringABlockedReadJoinsTheScanThread() {
    startSimulators();
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    ScanCollector scans(list);
    DeviceListViewItem *older =
        itemNamed(QStringLiteral("ORVA-20C [LAN 127.0.0.1:%1]").arg(legacyDataPort));
    click(older);
    QVERIFY(scanOfSize(scans, 24 * 16));

    // The scan thread now waits in a read; the item is destroyed under it and must wait for
    // it (a use after free shows under AddressSanitizer).
    orva20_sim::SimulatorFaults stalled;
    stalled.stallStream = true;
    legacySim->setFaults(stalled);
    QTest::qWait(100);
    const QPointer<DeviceListViewItem> watched(older);
    emit list->deviceDetached(legacyRecord(0x7F000001, legacyDataPort));
    QVERIFY(watched.isNull());
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(list->activeItem(), nullptr);
    QTest::qWait(100);  // the thread's last failed() is delivered and ignored
    QCOMPARE(deactivated.count(), 1);
    QCOMPARE(items().size(), size_t(1));
}

void DeviceListViewTest::deactivationClosesTheItemsDialogsOnly() {
    startSimulators();
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    click(newer);
    QCOMPARE(list->activeItem(), newer);

    auto *settings = new QDialog(newer);
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->show();
    const QPointer<QDialog> watchedSettings(settings);
    auto *nested = new QDialog(new QWidget(newer));  // found recursively
    nested->show();
    auto *firmware = new QDialog(list);  // the firmware dialog is parented to the list
    firmware->show();

    click(newer);
    QCOMPARE(list->activeItem(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(watchedSettings.isNull(), kWaitMs);
    QVERIFY(!nested->isVisible());
    QVERIFY(firmware->isVisible());
}

void DeviceListViewTest::rebootQuestionCancelSendsNothingOkReboots() {
    startSimulators();
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    click(newer);
    QCOMPARE(list->activeItem(), newer);

    QString title;
    QString text;
    // Answers the question as soon as it is up (window-modal, owned by the window).
    auto answerWith = [&](QMessageBox::StandardButton answer) {
        auto *poll = new QTimer(newer);
        QObject::connect(poll, &QTimer::timeout, [&, poll, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            title = box->windowTitle();
            text = box->text();
            poll->deleteLater();
            box->button(answer)->click();
        });
        poll->start(20);
    };
    answerWith(QMessageBox::Cancel);
    QMetaObject::invokeMethod(newer, "onDeviceRebootPending");
    QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("Device Reboot Required"), kWaitMs);
    QCOMPARE(text, QStringLiteral("Some of your changes will only take effect after rebooting "
                                  "the device. Would you like to do it now?"));
    QTest::qWait(300);
    QCOMPARE(taviSim->rebootCount(), 0);

    answerWith(QMessageBox::Ok);
    QMetaObject::invokeMethod(newer, "onDeviceRebootPending");
    QTRY_COMPARE_WITH_TIMEOUT(taviSim->rebootCount(), 1, kWaitMs);
}

void DeviceListViewTest::rebootQuestionOutlivesItsItem_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("rebooted");
    QTest::newRow("the scanner detaches") << "detach" << true;
    QTest::newRow("the stream fails") << "stall" << true;
    QTest::newRow("the scanner detaches and is gone") << "vanish" << false;
}

// While the question is up, its item fails or goes away; the answer still counts.
void DeviceListViewTest::rebootQuestionOutlivesItsItem() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, rebooted);
    startSimulators();
    MessageLog messages(list);
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    click(newer);
    QCOMPARE(list->activeItem(), newer);
    const uint16_t port = taviSim->port();

    // Once the question is up: the event, then (when the item is idle) OK.
    bool happened = false;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        if (!happened) {
            happened = true;
            if (meanwhile == "stall") {
                taviSim->command("stall on");
            } else {
                if (meanwhile == "vanish") {
                    taviSim->stop();
                }
                emit list->deviceDetached(taviRecord("TAVI-S1", port));
            }
            return;
        }
        if (list->activeItem() != nullptr) {
            return;  // the stalled read has not failed yet
        }
        poll.stop();
        answered = true;
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    QMetaObject::invokeMethod(newer, "onDeviceRebootPending");
    QTRY_VERIFY_WITH_TIMEOUT(answered, kWaitMs);
    QCOMPARE(list->activeItem(), nullptr);
    QCOMPARE(items().size(), size_t(meanwhile == "stall" ? 2 : 1));

    if (rebooted) {
        QTRY_COMPARE_WITH_TIMEOUT(taviSim->rebootCount(), 1, kWaitMs);
    } else {
        // Nobody to send it to: the log says so.
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(kErrorMessage, "not rebooted"), kWaitMs);
        QCOMPARE(taviSim->rebootCount(), 0);
    }
}

void DeviceListViewTest::destroyingStreamingItemsKeepsTheSharedDevice() {
    startSimulators();
    ScanCollector scans(list);
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    QVERIFY(newer->sharedTaviDevice());
    QVERIFY(!itemNamed(QStringLiteral("ORVA-20C [LAN 127.0.0.1:%1]").arg(legacyDataPort))
                 ->sharedTaviDevice());
    click(newer);
    QVERIFY(scanOfSize(scans, 8 * 96));
    std::shared_ptr<tavi_sdk::Device> kept = newer->sharedTaviDevice();

    // Destroying the list destroys the streaming item: its thread stops and the device is
    // told to stop streaming; the firmware dialog's reference stays valid.
    delete list;
    list = nullptr;
    QCOMPARE(requestsOf(*taviSim, "scan/stopStreaming"), 1);
    QCOMPARE(kept.use_count(), 1L);
    QVERIFY(!kept->isOpened());
    QTRY_COMPARE_WITH_TIMEOUT(taviSim->command("status").find("streams=0") != std::string::npos,
                              true, kWaitMs);
    QCOMPARE(kept->open(), static_cast<int>(tavi_sdk::RESULT_OK));
    std::string model;
    QCOMPARE(kept->queryModel(model), static_cast<int>(tavi_sdk::RESULT_OK));
    QCOMPARE(model, std::string("TAVI-S1"));
}

void DeviceListViewTest::rowsDescribeTheirScannerAndTheirButtons() {
    attach(legacyRecord(0x0A000001, 2368));
    attach(taviRecord("TAVI-S1", 2104, "Hall scanner"));
    attach(
        std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(1, 5))));
    auto tip = [this](const char *row) {
        return button(itemNamed(QString::fromLatin1(row)), "deviceItemButton")
            ->toolTip()
            .split(QLatin1Char('\n'));
    };
    QCOMPARE(tip("TAVI-S1 [LAN 127.0.0.1:2104]"),
             (QStringList{"Family: TAVI", "Model: TAVI-S1", "Name: Hall scanner",
                          "Address: 127.0.0.1", "Port: 2104"}));
    QCOMPARE(tip("ORVA-20C [LAN 10.0.0.1:2368]"),
             (QStringList{"Family: ORVA-20 (Legacy)", "Model: ORVA-20C", "Address: 10.0.0.1",
                          "Data port: 2368"}));
    QCOMPARE(tip("ORVA-20B [USB 001:005]"),
             (QStringList{"Family: ORVA-20 (Legacy)", "Model: ORVA-20B", "USB bus: 001",
                          "USB address: 005"}));

    // Idle, the icon buttons say what they open and why they cannot yet.
    DeviceListViewItem *newer = itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:2104]"));
    QCOMPARE(button(newer, "settingsButton")->toolTip(),
             QStringLiteral("Settings of this scanner (stream the scanner to change its "
                            "settings)"));
    QCOMPARE(button(newer, "updateFirmwareButton")->toolTip(),
             QStringLiteral("Update the firmware of this scanner (stream the scanner to update "
                            "it)"));
}

void DeviceListViewTest::failuresReachTheLogAndTheRowsToolTip_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing listening") << "refused"
                                       << "cannot stream: connection refused";
    QTest::newRow("requests unanswered") << "silent"
                                         << "cannot stream: scanner not answering requests";
    QTest::newRow("stream stalls") << "stall"
                                   << "streaming stopped: stream stalled: no scan for 3 s";
    // Blocks that never complete a scan: the same stall, within the stall time and a little.
    QTest::newRow("stream trickles") << "trickle"
                                     << "streaming stopped: stream stalled: no scan for 3 s";
}

// A failure is told three times: in the log (through the list), in the row's tooltip, which
// keeps it, and in a line under the row until it is clicked again.
void DeviceListViewTest::failuresReachTheLogAndTheRowsToolTip() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    startSimulators();
    MessageLog messages(list);
    QSignalSpy deactivated(list, SIGNAL(itemDeactivated()));
    uint16_t port = taviSim->port();
    if (fault == "refused") {
        asio::io_context io;
        asio::ip::tcp::acceptor closed(
            io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = closed.local_endpoint().port();
        closed.close();
        attach(taviRecord("TAVI-S1", port));
    } else if (fault == "silent") {
        taviSim->command("silent on");
    }
    const QString name = QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(port);
    DeviceListViewItem *newer = itemNamed(name);
    QVERIFY(newer);

    std::atomic<bool> watching{true};
    std::atomic<bool> sawBusy{false};
    std::thread watcher([&] {
        while (watching) {
            if (BusyCursor::active() > 0) {
                sawBusy = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    click(newer);
    watching = false;
    watcher.join();
    // The GUI thread never waits on the scanner, not even for an unanswered
    // "scan/startStreaming": opening runs on a thread of its own.
    QVERIFY(!sawBusy);
    QCOMPARE(BusyCursor::active(), 0);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    if (fault == "stall" || fault == "trickle") {
        QCOMPARE(list->activeItem(), newer);
        QCOMPARE(button(newer, "settingsButton")->toolTip(),
                 QStringLiteral("Settings of this scanner"));
        QVERIFY(messages.entries.empty());
        QElapsedTimer stalled;
        stalled.start();
        taviSim->command((fault + " on").toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(deactivated.count(), 1, kWaitMs);
        if (fault == "trickle") {
            QVERIFY2(stalled.elapsed() < 5000, qPrintable(QString::number(stalled.elapsed())));
        }
        QCOMPARE(button(newer, "settingsButton")->isEnabled(), false);
    }
    QCOMPARE(list->activeItem(), nullptr);

    QVERIFY2(messages.contains(kErrorMessage, qPrintable(name + QStringLiteral(": ") + reason)),
             messages.entries.empty() ? "no message" : qPrintable(messages.entries.back().second));
    const QString tip = button(newer, "deviceItemButton")->toolTip();
    QVERIFY2(tip.contains(
                 QRegularExpression(QStringLiteral("\\nLast failure \\(\\d\\d:\\d\\d:\\d\\d\\): ") +
                                    QRegularExpression::escape(reason) + QStringLiteral("$"))),
             qPrintable(tip));
    // The row itself says it too, in a line under its buttons, without changing its name.
    auto *line = newer->findChild<QLabel *>(QStringLiteral("failureLabel"));
    QVERIFY(line);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), reason);
    QCOMPARE(button(newer, "deviceItemButton")->text(), name);
    if (fault == "trickle") {
        // The row is idle and is clicked again: it streams once whole scans come, and the
        // line is gone.
        taviSim->command("trickle off");
        click(newer);
        QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), newer, kWaitMs);
        QVERIFY(!line->isVisible());
        QVERIFY(line->text().isEmpty());
    }
}

void DeviceListViewTest::streamingRowKeepsItsWidth() {
    startSimulators();
    // A name wide enough that its bold form needs more than the row's minimum width, for the
    // simulator's scanner in place of its usual row (one row per scanner).
    emit list->deviceDetached(taviRecord("TAVI-S1", taviSim->port()));
    attach(taviRecord("TAVI-S1 WIDE ANGLE OUTDOOR EDITION WITH HEATER", taviSim->port()));
    DeviceListViewItem *wide = itemNamed(
        QStringLiteral("TAVI-S1 WIDE ANGLE OUTDOOR EDITION WITH HEATER [LAN 127.0.0.1:%1]")
            .arg(taviSim->port()));
    QVERIFY(wide);
    list->adjustSize();
    QCoreApplication::processEvents();
    QPushButton *gear = button(wide, "settingsButton");
    const int hint = wide->sizeHint().width();
    const QPoint gearAt = gear->mapTo(list, QPoint());
    QVERIFY(hint > 300);

    click(wide);
    QCOMPARE(list->activeItem(), wide);
    QVERIFY(looksStreaming(wide));
    list->adjustSize();
    QCoreApplication::processEvents();
    QCOMPARE(wide->sizeHint().width(), hint);
    QCOMPARE(gear->mapTo(list, QPoint()), gearAt);
}

// A scanner that accepts the connection and never answers: clicking its row returns at once,
// the GUI thread keeps turning while the open waits out its time-outs, the row says it is
// connecting, and a second click cancels.
void DeviceListViewTest::aSilentScannerNeverBlocksTheWindow() {
    asio::io_context io;
    // Connections complete in the listen queue; nothing ever reads or answers them.
    asio::ip::tcp::acceptor silent(io,
                                   asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const uint16_t port = silent.local_endpoint().port();
    MessageLog messages(list);
    attach(taviRecord("TAVI-S1", port));
    DeviceListViewItem *row = itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(port));
    QVERIFY(row);
    QPushButton *name = button(row, "deviceItemButton");

    // The longest the GUI thread goes without turning its event loop, from the click until
    // the open has failed.
    QElapsedTimer sinceTick;
    qint64 longestBlockMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestBlockMs = std::max(longestBlockMs, sinceTick.restart()); });
    ticker.start(10);
    sinceTick.start();
    QElapsedTimer clickTime;
    clickTime.start();
    QTest::mouseClick(name, Qt::LeftButton);
    const qint64 clickMs = clickTime.elapsed();
    qInfo("the click returned after %lld ms", clickMs);
    QVERIFY(name->font().italic());
    QVERIFY(name->toolTip().contains(QStringLiteral("Connecting")));
    QCOMPARE(list->connectingItem(), row);
    QCOMPARE(list->activeItem(), nullptr);

    // A second click cancels: idle at once, and nothing is reported when the open ends.
    QTest::mouseClick(name, Qt::LeftButton);
    QVERIFY(!name->font().italic());
    QVERIFY(!name->toolTip().contains(QStringLiteral("Connecting")));
    QCOMPARE(list->connectingItem(), nullptr);

    // A third click connects again (once the cancelled open has ended) and fails in the end.
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(list->connectingItem(), row);
    QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QtFatalMsg, "cannot stream"), 3 * kWaitMs);
    ticker.stop();
    qInfo("longest GUI-thread block from the click to the failure: %lld ms", longestBlockMs);
    QCOMPARE(list->connectingItem(), nullptr);
    QCOMPARE(list->activeItem(), nullptr);
    QVERIFY(looksIdle(row));
    QVERIFY(!name->font().italic());
    QCOMPARE(messages.entries.size(), size_t(1));  // the cancelled open said nothing
    // Each wait on the scanner lasts the request time-out (3 s); the window waits on none.
    QVERIFY2(longestBlockMs < 1500, qPrintable(QString::number(longestBlockMs)));
}

// While the GUI thread is held up (a long paint, a dialog being built), the scanner goes on
// streaming: when the GUI thread gets back, it is handed the newest scan only, not a backlog
// of stale ones; the skipped ones are counted.
void DeviceListViewTest::aBusyGuiThreadIsHandedOnlyTheNewestScan() {
    startSimulators();
    ScanCollector scans(list);
    DeviceListViewItem *newer =
        itemNamed(QStringLiteral("TAVI-S1 [LAN 127.0.0.1:%1]").arg(taviSim->port()));
    // Counted on the scan thread, which may outlive this function until the list goes.
    const auto assembledCount = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> &assembled = *assembledCount;
    QObject::connect(
        newer, &DeviceListViewItem::laserScanAssembled, newer,
        [assembledCount](const std::shared_ptr<LaserScan> &) { ++*assembledCount; },
        Qt::DirectConnection);
    click(newer);
    QVERIFY(scanOfSize(scans, 8 * 96));

    // Held up while a dozen scans are assembled (30 per second).
    const int start = assembled;
    QElapsedTimer held;
    held.start();
    while (assembled < start + 12 && held.elapsed() < kWaitMs) {
        std::this_thread::yield();
    }
    QVERIFY(assembled >= start + 12);
    scans.received.clear();
    QCoreApplication::processEvents();
    qInfo("scans handed to the GUI thread after it was held up for %d: %zu",
          assembled.load() - start, scans.received.size());
    QVERIFY2(scans.received.size() <= 2, qPrintable(QString::number(scans.received.size())));
    QVERIFY(newer->scansSkippedForDisplay() >= 10);
    // The newest, and streaming goes on.
    QVERIFY(scanOfSize(scans, 8 * 96));
}

QTEST_MAIN(DeviceListViewTest)
#include "DeviceListViewTest.moc"

// The real program's window, built in-process on the offscreen platform, with the product's
// own discovery, inside an isolated network namespace with dbus and avahi-daemon (ctest runs
// it through scripts/netns-run). A simulated TAVI scanner is announced through Avahi, a
// simulated ORVA-20C answers the real discovery broadcast; the operator's clicks stream each
// into the scan view.

#include <memory>
#include <string>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "core/LaserScan.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

constexpr int kDiscoveryMs = 30000;  // DNS-SD and the 1 s broadcast passes, on a loaded machine
// Limit for one wait on streaming: a row's open ending, scans being drawn, or a stalled row going
// idle.
constexpr int kStreamMs = 20000;
// The namespace's own address (scripts/netns-run); both simulators answer on it.
const QString kHostAddress = QStringLiteral("192.168.10.100");
constexpr uint16_t kTaviPort = 2104;
constexpr uint16_t kLegacyDataPort = 2369;
// Differs from kLegacyDataPort because both families stream to this one host address.
constexpr uint16_t kTaviDataPort = 2368;
constexpr unsigned kLegacyPoints = 64;
// Together with kLegacyPoints this gives the families different scan sizes, 8 * 288 = 2304 against
// 24 * 64 = 1536 samples, so the size of a drawn scan tells which scanner it came from. Keep the
// two products different.
constexpr unsigned kTaviPoints = 288;

QString legacyName() {
    return QStringLiteral("ORVA-20C [LAN %1:%2]").arg(kHostAddress).arg(kLegacyDataPort);
}
// Built from model, address and service port. The announced instance name is not part of it, so
// both simulators made by startTavi() are found under this one text.
QString taviName() {
    return QStringLiteral("TAVI-S1 [LAN %1:%2]").arg(kHostAddress).arg(kTaviPort);
}

}  // namespace

// The slots share one window and the simulators, and Qt Test runs them in declaration order. Each
// scenario starts from the state the previous one left (which row streams, whether the TAVI
// simulator runs), so they cannot be reordered or run singly without adapting them.
class QuillonEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothScannersAppearInOrder();
    void clickingStreamsTheOlderScanner();
    void clickingTheOtherItemSwitchesOver();
    void stalledScannerReturnsToIdleAndStreamsAgain();
    void withdrawnAnnouncementRemovesTheItem();
    void datagramStreamingScanner();

private:
    QStringList itemNames() const;
    DeviceListViewItem *item(const QString &name) const;
    void click(const QString &name);
    // Waits for a scan of `samples` samples drawn after this call; checks the view's markers.
    bool drawsScansOf(size_t samples);
    int markerCount() const;
    void startTavi(bool datagrams, const std::string &instance);

    std::unique_ptr<orva20_sim::Simulator> legacySim;
    std::unique_ptr<tavi_sim::Simulator> taviSim;
    std::unique_ptr<MainWindow> window;
    // Owned by the window, like the view; both pointers dangle once the window is reset.
    DeviceListView *list = nullptr;
    LaserScanView *view = nullptr;
    // Grows over the whole run and is never reset, so readers compare it with a value they saved
    // earlier.
    int drawn = 0;
    size_t lastSize = 0;
};

void QuillonEndToEndTest::startTavi(bool datagrams, const std::string &instance) {
    tavi_sim::SimOptions options;
    options.bindAddress = "0.0.0.0";
    options.port = kTaviPort;
    options.bootloaderPort = 0;
    options.pointsPerBlock = kTaviPoints;
    options.scanFrequency = 15;
    options.oobEnabled = datagrams;
    options.oobTargetPort = kTaviDataPort;
    options.announce = true;
    options.name = instance;
    // The assignment destroys a previous simulator only after the new one is constructed. A caller
    // replacing one stops it first, since both use kTaviPort.
    taviSim = std::make_unique<tavi_sim::Simulator>(options);
    taviSim->start();
}

void QuillonEndToEndTest::initTestCase() {
    orva20_sim::SimulatorConfig legacy;
    legacy.bindAddress = "0.0.0.0";
    legacy.commandPort = 8200;
    legacy.dataPort = kLegacyDataPort;
    legacy.pointsPerPacket = kLegacyPoints;
    legacy.scanRate = 10.0;
    legacySim = std::make_unique<orva20_sim::Simulator>(legacy);
    legacySim->start();
    startTavi(false, "TAVI Simulator");

    window = std::make_unique<MainWindow>();
    window->show();
    view = window->findChild<LaserScanView *>(QStringLiteral("graphicsView"));
    list = window->findChild<DeviceListView *>(QStringLiteral("widget"));
    // A failure in initTestCase() makes Qt Test skip the test slots, which is why the helpers use
    // both pointers unchecked.
    QVERIFY(view && list);
    // Connected after the scan view: runs once the view has drawn the scan.
    connect(list, &DeviceListView::laserScanReceived, this,
            [this](std::shared_ptr<LaserScan> scan) {
                ++drawn;
                lastSize = scan->ranges.size();
            });
}

void QuillonEndToEndTest::cleanupTestCase() {
    // The window goes first, while the scanners it may still be streaming from are running.
    window.reset();
    taviSim.reset();
    legacySim.reset();
}

// Walks the layout rather than the child list, because layout order is the order on screen, which
// the tests compare.
QStringList QuillonEndToEndTest::itemNames() const {
    QStringList names;
    auto *layout = list->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *w = layout->itemAt(i)->widget()) {
            names << w->findChild<QPushButton *>(QStringLiteral("deviceItemButton"))->text();
        }
    }
    return names;
}

// Returns nullptr when no row has this text; the tests poll for that to see a row vanish or come
// back.
DeviceListViewItem *QuillonEndToEndTest::item(const QString &name) const {
    for (auto *candidate : list->findChildren<DeviceListViewItem *>()) {
        if (candidate->findChild<QPushButton *>(QStringLiteral("deviceItemButton"))->text() ==
            name) {
            return candidate;
        }
    }
    return nullptr;
}

// Clicking a row that already streams stops it, so callers click idle rows only. The wait ends on
// a failed open too, so success has to be checked afterwards through activeItem() or
// drawsScansOf().
void QuillonEndToEndTest::click(const QString &name) {
    DeviceListViewItem *target = item(name);
    QVERIFY2(target, qPrintable(name));
    QTest::mouseClick(target->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                      Qt::LeftButton);
    // The row opens its scanner on a thread of its own; wait until that has ended.
    QTRY_VERIFY_WITH_TIMEOUT(list->connectingItem() == nullptr, kStreamMs);
}

int QuillonEndToEndTest::markerCount() const {
    int count = 0;
    for (QGraphicsItem *graphic : view->scene()->items()) {
        auto *rect = qgraphicsitem_cast<QGraphicsRectItem *>(graphic);
        // A sample's marker is recognised by its exact local rectangle, 4 by 4 around its own
        // origin; other rectangles in the scene are not counted.
        if (rect && rect->rect() == QRectF(-2, -2, 4, 4)) {
            ++count;
        }
    }
    return count;
}

bool QuillonEndToEndTest::drawsScansOf(size_t samples) {
    const int before = drawn;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStreamMs) {
        // Scans of the previous scanner may still be queued after a switch, so one new scan proves
        // little. With 40 drawn before, this waits for at least 43 and for the last to have the
        // expected size. No events run between this check and the marker count, so both refer to
        // the same scan.
        if (drawn >= before + 3 && lastSize == samples) {
            return markerCount() == static_cast<int>(samples);
        }
        // Runs the event loop, which delivers the scans; a plain sleep would leave the count
        // unchanged.
        QTest::qWait(50);
    }
    qWarning("drawn %d scans since, last of %zu samples", drawn - before, lastSize);
    return false;
}

void QuillonEndToEndTest::bothScannersAppearInOrder() {
    QTRY_VERIFY_WITH_TIMEOUT(itemNames().size() >= 2, kDiscoveryMs);
    // The wait accepts two or more rows, but this comparison fails on an extra one as well as on a
    // wrong order.
    QCOMPARE(itemNames(), (QStringList{legacyName(), taviName()}));
}

void QuillonEndToEndTest::clickingStreamsTheOlderScanner() {
    click(legacyName());
    QCOMPARE(list->activeItem(), item(legacyName()));
    QVERIFY(drawsScansOf(24 * kLegacyPoints));
}

void QuillonEndToEndTest::clickingTheOtherItemSwitchesOver() {
    // The older scanner is still streaming here; this single click has to stop it and start the
    // other.
    click(taviName());
    QCOMPARE(list->activeItem(), item(taviName()));
    QVERIFY(drawsScansOf(8 * kTaviPoints));
}

void QuillonEndToEndTest::stalledScannerReturnsToIdleAndStreamsAgain() {
    QCOMPARE(list->activeItem(), item(taviName()));
    QCOMPARE(taviSim->command("stall on"), std::string("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(list->activeItem() == nullptr, kStreamMs);
    // A stall ends the streaming but keeps the row, unlike a withdrawn announcement.
    QCOMPARE(itemNames().size(), 2);
    QCOMPARE(taviSim->command("stall off"), std::string("ok"));
    click(taviName());
    QCOMPARE(list->activeItem(), item(taviName()));
    QVERIFY(drawsScansOf(8 * kTaviPoints));

    // The same for the older family.
    click(legacyName());
    QVERIFY(drawsScansOf(24 * kLegacyPoints));
    orva20_sim::SimulatorFaults stalled;
    stalled.stallStream = true;
    legacySim->setFaults(stalled);
    QTRY_VERIFY_WITH_TIMEOUT(list->activeItem() == nullptr, kStreamMs);
    // Default faults clear the stall; without this the next click would find no stream.
    legacySim->setFaults(orva20_sim::SimulatorFaults());
    click(legacyName());
    QVERIFY(drawsScansOf(24 * kLegacyPoints));
}

void QuillonEndToEndTest::withdrawnAnnouncementRemovesTheItem() {
    click(taviName());
    QVERIFY(drawsScansOf(8 * kTaviPoints));
    taviSim->stop();  // withdraws the announcement and closes the connection
    QTRY_VERIFY_WITH_TIMEOUT(item(taviName()) == nullptr, kDiscoveryMs);
    QCOMPARE(list->activeItem(), nullptr);
    QCOMPARE(itemNames(), QStringList{legacyName()});
}

void QuillonEndToEndTest::datagramStreamingScanner() {
    startTavi(true, "TAVI Datagrams");
    // The previous test waited until this row was gone, so finding it now means the new
    // announcement was discovered.
    QTRY_VERIFY_WITH_TIMEOUT(item(taviName()) != nullptr, kDiscoveryMs);
    QCOMPARE(itemNames(), (QStringList{legacyName(), taviName()}));
    // Taken before the click, so that the later comparison counts only blocks sent for this
    // stream.
    const uint64_t sentBefore = taviSim->blocksSent();
    click(taviName());
    QCOMPARE(list->activeItem(), item(taviName()));
    QVERIFY(drawsScansOf(8 * kTaviPoints));
    QVERIFY(taviSim->blocksSent() > sentBefore);  // datagrams, counted by the simulator

    QCOMPARE(taviSim->command("stall on"), std::string("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(list->activeItem() == nullptr, kStreamMs);
    QCOMPARE(taviSim->command("stall off"), std::string("ok"));
    click(taviName());
    QVERIFY(drawsScansOf(8 * kTaviPoints));
}

QTEST_MAIN(QuillonEndToEndTest)
#include "QuillonEndToEndTest.moc"

// Scanners that misbehave on purpose against a streaming device list item: whatever a peer
// sends, the process stays up, the GUI thread is never held for longer than the stop's own
// time-outs and memory stays bounded. Each row streams from one hostile peer, then stops.

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <memory>

#include "core/GenericDeviceInfo.h"
#include "core/LaserScan.h"
#include "gui/devices/DeviceListViewItem.h"
#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/Crc16.h"
#include "sdk/tavi/transport/Frame.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/NetworkOrder.h"
#include "tests/core/SimulatorPorts.h"
#include "tests/gui/devices/HostileLegacyPeer.h"
#include "tests/gui/devices/HostileTaviPeer.h"

Q_DECLARE_METATYPE(std::shared_ptr<LaserScan>)

namespace {

// Stopping a stream waits for the block being read (its time-out is 3000 ms in both families)
// and, for the newer family, for the stop request's answer (3000 ms): the design bound. The
// limit adds as much again for a loaded machine under the sanitizers.
constexpr qint64 kDesignBoundMs = 3000 + 3000;
constexpr qint64 kBlockedLimitMs = 2 * kDesignBoundMs;
// The attacks send up to 128 MiB; the process may keep a little of it.
constexpr qint64 kRssGrowthLimitKiB = 64 * 1024;
constexpr int kWaitMs = 60000;

// When the attack has had its effect. After a burst and a valid scan, the scan normally
// arrives; on a loaded machine the read may time out while the burst is still being taken
// apart, which ends the scan thread instead. Either shows the burst was read past.
enum class Until { ScanOrReadFailure, ReadFailed, BurstSent, Trickled };

qint64 rssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// The longest time the GUI thread went without running its event loop, measured by a timer
// that should fire every 5 ms.
class GuiProbe {
public:
    GuiProbe() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 longestGapMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

GenericDeviceInfo taviInfo(uint16_t port) {
    const auto location = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, port);
    tavi_sdk::DeviceInfo info("hostile", &location);
    info.properties()["model"] = "TAVI-S1";
    return GenericDeviceInfo(info);
}

GenericDeviceInfo legacyInfo(uint16_t dataPort) {
    return GenericDeviceInfo(orva20_sdk::DeviceInfo(
        orva20_sdk::LanLocation(networkOrder32(0x7F000001), networkOrder16(dataPort))));
}

std::string framedWithChecksum(const std::string &body, uint16_t crc) {
    char header[32];
    std::snprintf(header, sizeof header, "15:checksum=0x%04X,0:,", crc);
    return header + std::to_string(body.size()) + ":" + body + ",\r\n";
}

// One stream from a hostile peer: activate, wait until the attack has had its effect, stop.
struct Outcome {
    qint64 longestGapMs = 0;  // GUI thread while streaming
    qint64 deactivateMs = 0;  // GUI thread in deactivate()
    qint64 rssGrowthKiB = 0;
};

// `onActive` runs once the item streams; `attacked` tells when the attack has been sent.
template <class OnActive, class Attacked>
bool stream(DeviceListViewItem &item, Until until, OnActive onActive, Attacked attacked,
            Outcome &outcome) {
    QSignalSpy scans(&item, &DeviceListViewItem::laserScanReceived);
    QSignalSpy failed(&item, &DeviceListViewItem::failed);
    const qint64 rssBefore = rssKiB();
    if (!item.activate()) {
        qWarning("the item did not start streaming");
        return false;
    }
    onActive();
    {
        GuiProbe probe;
        const auto done = [&] {
            switch (until) {
                case Until::ScanOrReadFailure:
                    return attacked() && (scans.count() > 0 || failed.count() > 0);
                case Until::ReadFailed:
                    return failed.count() > 0;
                case Until::BurstSent:
                case Until::Trickled:
                    return attacked();
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < kWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!done()) {
            qWarning("the attack had no visible effect within %d ms", kWaitMs);
            return false;
        }
        outcome.longestGapMs = probe.longestGapMs();
    }
    QElapsedTimer blocked;
    blocked.start();
    item.deactivate(false);
    outcome.deactivateMs = blocked.elapsed();
    outcome.rssGrowthKiB = rssKiB() - rssBefore;
    qInfo("GUI thread: longest gap while streaming %lld ms, deactivate %lld ms; RSS %+lld KiB",
          outcome.longestGapMs, outcome.deactivateMs, outcome.rssGrowthKiB);
    return true;
}

void checkBounds(const Outcome &outcome) {
    QVERIFY2(outcome.longestGapMs < kBlockedLimitMs,
             qPrintable(QString::number(outcome.longestGapMs)));
    QVERIFY2(outcome.deactivateMs < kBlockedLimitMs,
             qPrintable(QString::number(outcome.deactivateMs)));
    QVERIFY2(outcome.rssGrowthKiB < kRssGrowthLimitKiB,
             qPrintable(QString::number(outcome.rssGrowthKiB)));
}

}  // namespace

Q_DECLARE_METATYPE(TaviAttack)
Q_DECLARE_METATYPE(LegacyAttack)
Q_DECLARE_METATYPE(Until)

class HostilePeerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<std::shared_ptr<LaserScan>>(); }

    void taviPeer_data() {
        QTest::addColumn<TaviAttack>("attack");
        QTest::addColumn<Until>("until");
        const std::string bomb = "{\"a\":" + std::string(100000, '[');
        const std::string bodyBomb =
            "{\"a\":" + std::string(tavi_sdk::kMaxNetstringLength - 5, '[');
        const std::string validBody = R"({"jsonrpc":"2.0","result":true,"id":99})";
        const uint16_t validCrc = tavi_sdk::crc16(validBody.data(), validBody.size());

        QTest::newRow("nesting bomb, unframed")
            << TaviAttack{bomb + "\r\n", 1, true, {}} << Until::ScanOrReadFailure;
        QTest::newRow("nesting bomb, framed")
            << TaviAttack{tavi_sdk::encodeFrame(bodyBomb), 1, true, {}} << Until::ScanOrReadFailure;
        QTest::newRow("never-ending line")
            << TaviAttack{std::string(1 << 20, 'x'), 128, false, {}} << Until::BurstSent;
        QTest::newRow("huge length prefix")
            << TaviAttack{"15:checksum=0x0000,0:,4294967296:" + std::string(64 * 1024, 'x') +
                              ",\r\n",
                          256,
                          true,
                          {}}
            << Until::ScanOrReadFailure;
        QTest::newRow("checksum mismatch flood")
            << TaviAttack{framedWithChecksum(validBody, validCrc ^ 0x5A5A), 20000, true, {}}
            << Until::ScanOrReadFailure;
        QTest::newRow("trickled blocks, no block 0")
            << TaviAttack{{}, 0, false, HostileTaviPeer::blockNotification(3)} << Until::Trickled;
        QTest::newRow("trickled blocks, no block 7")
            << TaviAttack{HostileTaviPeer::blockNotification(0), 1, false,
                          HostileTaviPeer::blockNotification(3)}
            << Until::Trickled;
    }
    void taviPeer() {
        QFETCH(TaviAttack, attack);
        QFETCH(Until, until);
        HostileTaviPeer peer(attack);
        DeviceListViewItem item(taviInfo(peer.port()));
        Outcome outcome;
        QVERIFY(stream(
            item, until, [] {},
            [&] { return until == Until::Trickled ? peer.trickled() >= 25 : peer.burstSent(); },
            outcome));
        checkBounds(outcome);
        // The connection survived the attack: the scanner is still told to stop.
        QTRY_VERIFY_WITH_TIMEOUT(peer.stopReceived(), 10000);
    }

    void legacyPeer_data() {
        QTest::addColumn<LegacyAttack>("attack");
        QTest::addColumn<Until>("until");
        const std::vector<uint8_t> valid = HostileLegacyPeer::scanPacket(5);
        auto badMagic = valid;
        badMagic[0] ^= 0xFF;
        auto blockIndex = valid;
        blockIndex[2] = 200;  // beyond 23, checksum restamped: only the field is absurd
        orva20_sdk::restampChecksum(blockIndex, 16);
        auto pointCount = valid;
        pointCount[3] = 255;  // more points than the packet holds
        orva20_sdk::restampChecksum(pointCount, 16);
        const std::vector<uint8_t> oversized(4096, 0xFF);
        const std::vector<uint8_t> tiny(1, 0xFF);
        QTest::newRow("absurd fields")
            << LegacyAttack{{badMagic, blockIndex, pointCount, oversized, tiny}, 2000, {}}
            << Until::ReadFailed;
        QTest::newRow("trickled blocks, no block 0")
            << LegacyAttack{{}, 0, HostileLegacyPeer::scanPacket(3)} << Until::Trickled;
        QTest::newRow("trickled blocks, no block 23")
            << LegacyAttack{{HostileLegacyPeer::scanPacket(0)}, 1, HostileLegacyPeer::scanPacket(3)}
            << Until::Trickled;
    }
    void legacyPeer() {
        QFETCH(LegacyAttack, attack);
        QFETCH(Until, until);
        const uint16_t dataPort = freeUdpPort();
        HostileLegacyPeer peer(attack, dataPort);
        DeviceListViewItem item(legacyInfo(dataPort));
        Outcome outcome;
        // The host's data port is bound once the item is active.
        QVERIFY(stream(
            item, until, [&] { peer.start(); },
            [&] { return until == Until::Trickled ? peer.trickled() >= 25 : peer.burstSent(); },
            outcome));
        peer.stop();
        checkBounds(outcome);
    }
};

QTEST_MAIN(HostilePeerTest)
#include "HostilePeerTest.moc"

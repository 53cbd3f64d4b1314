// The older family's settings and internal settings dialogs against the ORVA-20C simulator on
// loopback: what they show, and exactly which requests OK and Cancel send.
#include <memory>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "gui/dialogs/LegacyInternalSettingsDialog.h"
#include "gui/dialogs/LegacySettingsDialog.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "tests/gui/dialogs/Screenshot.h"
#include "tools/orva20_sim/Simulator.h"

using orva20_sdk::Command;

namespace {

// A simulated LAN device and an open Device on it.
struct LanBench {
    // The config is taken by value so the bench can fill it in without touching the caller's copy.
    // A failed open is only recorded in ok, since a QVERIFY here would leave the constructor and
    // not the test.
    explicit LanBench(orva20_sim::SimulatorConfig config = {}) {
        config.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The real
        // number is read back through commandPort().
        config.commandPort = 0;
        config.streaming = false;
        // Defaults go in only where the test left the address empty. The expected texts in the
        // settings tests rely on these two values.
        if (config.deviceAddress.empty()) {
            config.deviceAddress = "192.168.1.20";
        }
        if (config.peerAddress.empty()) {
            config.peerAddress = "192.168.1.5";
        }
        sim = std::make_unique<orva20_sim::Simulator>(config);
        // The simulator has to be running before commandPort() is asked for the port handed to the
        // Device.
        sim->start();
        device = std::make_unique<orva20_sdk::Device>(
            orva20_sdk::LanLocation(qToBigEndian(0x7F000001u), 0), sim->commandPort());
        ok = device->open() == orva20_sdk::Status::Success;
        // Drops whatever open() sent, so a test sees only the requests made after the bench is up.
        sim->clearRequests();
    }
    ~LanBench() {
        // The device goes first, while the simulator is still there to answer it.
        device.reset();
        sim->stop();
    }

    // The commands received since the last clear, in order.
    QList<Command> commands() const {
        // Nothing is filtered out, so comparing this list with an exact expectation also catches a
        // stray read.
        QList<Command> list;
        for (const auto &r : sim->requests()) {
            list << r.command;
        }
        return list;
    }
    // Filters by command but keeps order and repeats: three slider steps give 251, 252, 253 even
    // if other requests come in between.
    QList<std::uint16_t> parameters(Command command) const {
        QList<std::uint16_t> list;
        for (const auto &r : sim->requests()) {
            if (r.command == command) {
                list << r.parameter;
            }
        }
        return list;
    }

    std::unique_ptr<orva20_sim::Simulator> sim;
    std::unique_ptr<orva20_sdk::Device> device;
    bool ok = false;
};

// Name and type must both match a widget inside the dialog, otherwise findChild gives null. Most
// callers use the result at once, so renaming a widget in a dialog means renaming it here.
template <typename T>
T *child(QWidget *dialog, const char *name) {
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

QString labelText(QWidget *dialog, const char *name) {
    return child<QLabel>(dialog, name)->text();
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Tests build their own device and dialog, so none depends on what another
// left behind.
class LegacyDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void settingsShowLanDevice() {
        LanBench bench;
        QVERIFY(bench.ok);
        LegacySettingsDialog dialog(bench.device.get());
        dialog.show();
        QCOMPARE(labelText(&dialog, "modelLabel"), QStringLiteral("ORVA-20C"));
        QCOMPARE(labelText(&dialog, "serialLabel"), QStringLiteral("ORVA20C-SIM-000001"));
        QCOMPARE(child<QLineEdit>(&dialog, "networkAddressLineEdit")->text(),
                 QStringLiteral("192.168.1.20"));
        // LanBench sets neither mask, port nor serial number, so these expectations follow the
        // simulator's own defaults. The unchanged values in settingsAccept_data rest on the same
        // ones.
        QCOMPARE(child<QLineEdit>(&dialog, "subnetMaskLineEdit")->text(),
                 QStringLiteral("255.255.255.0"));
        QCOMPARE(child<QLineEdit>(&dialog, "peerAddressLineEdit")->text(),
                 QStringLiteral("192.168.1.5"));
        QCOMPARE(child<QLineEdit>(&dialog, "dataChannelPortLineEdit")->text(),
                 QStringLiteral("2368"));
        saveScreenshot(&dialog, "legacy_settings_dialog");
    }

    // Counterpart of settingsShowLanDevice: a LanLocation is shown as ORVA-20C, a UsbLocation as
    // ORVA-20B.
    void settingsModelByLocationKind() {
        // A USB device that is not even open: the model comes from the location alone, and the
        // reads that fail leave the form as built.
        orva20_sdk::Device device(orva20_sdk::UsbLocation(1, 5));
        LegacySettingsDialog dialog(&device);
        dialog.show();
        QCOMPARE(labelText(&dialog, "modelLabel"), QStringLiteral("ORVA-20B"));
        QCOMPARE(labelText(&dialog, "serialLabel"), QStringLiteral("--"));
        QCOMPARE(child<QLineEdit>(&dialog, "dataChannelPortLineEdit")->text(), QString());
    }

    void settingsSerialCutAtFirstZeroByte() {
        orva20_sim::SimulatorConfig config;
        // The explicit length keeps the bytes after the zero: A, B, 0, C, D make 5. Built from the
        // literal alone, the string would already end at AB and the test would prove nothing.
        config.serialNumber = std::string("AB\0CD", 5);
        LanBench bench(config);
        LegacySettingsDialog dialog(bench.device.get());
        dialog.show();
        QCOMPARE(labelText(&dialog, "serialLabel"), QStringLiteral("AB"));
    }

    // Each row gives the full text of all four fields. A field counts as changed when it differs
    // from what the simulator reports, so the first row is the baseline for the others.
    void settingsAccept_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("port");
        // Commands are held as int, which the meta type system knows without a declaration;
        // settingsAccept converts the received ones the same way.
        QTest::addColumn<QList<int>>("written");     // commands in order
        // Matched with written by position, so both lists need the same length.
        QTest::addColumn<QList<quint32>>("values");  // their u32 payload or parameter

        const auto c = [](Command command) { return int(command); };
        QTest::newRow("nothing changed") << "192.168.1.20"
                                         << "255.255.255.0"
                                         << "192.168.1.5"
                                         << "2368" << QList<int>{} << QList<quint32>{};
        QTest::newRow("address only")
            << "10.0.0.9"
            << "255.255.255.0"
            << "192.168.1.5"
            << "2368" << QList<int>{c(Command::SetNetworkAddress)} << QList<quint32>{0x0A000009u};
        QTest::newRow("all ones peer is written")
            << "192.168.1.20"
            << "255.255.255.0"
            << "255.255.255.255"
            << "2368" << QList<int>{c(Command::SetPeerAddress)} << QList<quint32>{0xFFFFFFFFu};
        // An empty address field is left alone and OK still succeeds. An empty port, in contrast,
        // is refused.
        QTest::newRow("empty addresses are not written")
            << ""
            << ""
            << ""
            << "2368" << QList<int>{} << QList<quint32>{};
        // Fixes the order of the writes: address, mask, peer, then port.
        QTest::newRow("everything")
            << "10.1.2.3"
            << "255.255.0.0"
            << "10.1.2.4"
            << "2400"
            << QList<int>{c(Command::SetNetworkAddress), c(Command::SetSubnetMask),
                          c(Command::SetPeerAddress), c(Command::SetDataChannelPort)}
            << QList<quint32>{0x0A010203u, 0xFFFF0000u, 0x0A010204u, 2400u};
    }
    void settingsAccept() {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, peer);
        QFETCH(QString, port);
        QFETCH(QList<int>, written);
        QFETCH(QList<quint32>, values);

        LanBench bench;
        LegacySettingsDialog dialog(bench.device.get());
        // The spy has to exist before OK is clicked, as it counts only signals emitted after it is
        // attached.
        QSignalSpy reboot(&dialog, SIGNAL(rebootPending()));
        dialog.show();
        child<QLineEdit>(&dialog, "networkAddressLineEdit")->setText(address);
        child<QLineEdit>(&dialog, "subnetMaskLineEdit")->setText(mask);
        child<QLineEdit>(&dialog, "peerAddressLineEdit")->setText(peer);
        child<QLineEdit>(&dialog, "dataChannelPortLineEdit")->setText(port);
        // Leaves out the requests that filled the form, so what follows is what OK alone sent.
        bench.sim->clearRequests();
        QTest::mouseClick(
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);

        QList<int> commands;
        QList<quint32> payloads;
        for (const auto &r : bench.sim->requests()) {
            commands << int(r.command);
            // The port travels in the request's parameter, the addresses in its 32-bit payload.
            payloads << (r.command == Command::SetDataChannelPort ? r.parameter : r.payloadU32);
        }
        QCOMPARE(commands, written);
        QCOMPARE(payloads, values);
        // One signal per OK, not per write: the row with four writes still expects 1.
        QCOMPARE(reboot.count(), written.isEmpty() ? 0 : 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }

    // A field that cannot be written is marked, says what it takes, and nothing at all is
    // sent, not even the fields that are fine.
    void settingsRefusesBeforeWriting_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("allowed");  // part of the tooltip
        // 70000 does not fit in 16 bits; cut down to them it would become 4464, a port that looks
        // valid.
        QTest::newRow("port above 65535") << "dataChannelPortLineEdit"
                                          << "70000"
                                          << "1 to 65535";
        QTest::newRow("empty port") << "dataChannelPortLineEdit"
                                    << ""
                                    << "1 to 65535";
        QTest::newRow("port 0") << "dataChannelPortLineEdit"
                                << "0"
                                << "1 to 65535";
        // The text starts with a usable number, so this row fails if parsing stops at the first
        // letter and takes 2369.
        QTest::newRow("port with letters") << "dataChannelPortLineEdit"
                                           << "2369abc"
                                           << "1 to 65535";
        QTest::newRow("loopback address") << "networkAddressLineEdit"
                                          << "127.0.0.1"
                                          << "127.x.x.x";
        QTest::newRow("multicast address") << "networkAddressLineEdit"
                                           << "224.0.0.251"
                                           << "multicast";
        QTest::newRow("non-contiguous mask") << "subnetMaskLineEdit"
                                             << "255.0.255.0"
                                             << "contiguous";
        QTest::newRow("all ones address") << "networkAddressLineEdit"
                                          << "255.255.255.255"
                                          << "255.255.255.255";
        // This mask has no gap in its ones, yet it is refused with the same text as 255.0.255.0.
        QTest::newRow("all ones mask") << "subnetMaskLineEdit"
                                       << "255.255.255.255"
                                       << "contiguous";
        QTest::newRow("all zeros peer") << "peerAddressLineEdit"
                                        << "0.0.0.0"
                                        << "not 0.0.0.0";
    }
    void settingsRefusesBeforeWriting() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, allowed);

        LanBench bench;
        LegacySettingsDialog dialog(bench.device.get());
        QSignalSpy reboot(&dialog, SIGNAL(rebootPending()));
        dialog.show();
        // The buffer behind qPrintable lives until the end of this statement, which is enough
        // because child() makes a QString of the name.
        auto *edit = child<QLineEdit>(&dialog, qPrintable(field));
        // A valid change elsewhere that must not go out either.
        if (field != QLatin1String("peerAddressLineEdit")) {
            child<QLineEdit>(&dialog, "peerAddressLineEdit")->setText(QStringLiteral("10.1.2.4"));
        } else {
            // Here the peer is the field under test, so the port carries the valid change instead.
            child<QLineEdit>(&dialog, "dataChannelPortLineEdit")->setText(QStringLiteral("2400"));
        }
        edit->setText(text);
        bench.sim->clearRequests();
        QTest::mouseClick(
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);

        // In the port rows the valid peer comes earlier in the write order, so checking each field
        // just before writing it would show up here as a sent SetPeerAddress.
        QCOMPARE(bench.commands(), QList<Command>());
        QCOMPARE(reboot.count(), 0);
        QVERIFY(dialog.isVisible());
        // A property that was never set reads as false, so the check after the correction passes
        // whether the mark is removed or set to false.
        QVERIFY(edit->property("refused").toBool());
        QVERIFY2(edit->toolTip().contains(allowed), qPrintable(edit->toolTip()));

        // Corrected, the same OK writes and clears the mark.
        edit->setText(field == QLatin1String("dataChannelPortLineEdit") ? QStringLiteral("2400")
                      : field == QLatin1String("subnetMaskLineEdit") ? QStringLiteral("255.255.0.0")
                                                                     : QStringLiteral("10.0.0.9"));
        QTest::mouseClick(
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
        QVERIFY(!edit->property("refused").toBool());
        QVERIFY(edit->toolTip().isEmpty());
        // No clear is needed between the two clicks, since the first was shown to send nothing.
        // The exact commands depend on the row, so only their presence is checked.
        QVERIFY(!bench.commands().isEmpty());
        QCOMPARE(reboot.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void settingsRefusedWriteStops() {
        LanBench bench;
        LegacySettingsDialog dialog(bench.device.get());
        QSignalSpy reboot(&dialog, SIGNAL(rebootPending()));
        dialog.show();
        child<QLineEdit>(&dialog, "networkAddressLineEdit")->setText(QStringLiteral("10.0.0.9"));
        child<QLineEdit>(&dialog, "dataChannelPortLineEdit")->setText(QStringLiteral("2400"));
        orva20_sim::SimulatorFaults faults;
        faults.status = 1;  // every command refused
        // Set after the dialog has read the device, so the form holds real values and only the
        // writes fail.
        bench.sim->setFaults(faults);
        bench.sim->clearRequests();
        QTest::mouseClick(
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);

        // The first write is refused: the port is never sent, no reboot is asked for.
        QCOMPARE(bench.commands(), QList<Command>{Command::SetNetworkAddress});
        QCOMPARE(reboot.count(), 0);
        QVERIFY(dialog.isVisible());
        // The box must be a child of the dialog and must not block: a box run with exec() would
        // keep the click above from returning.
        auto *message = dialog.findChild<QMessageBox *>();
        QVERIFY(message);
        QVERIFY2(message->text().contains(QLatin1String("IP address")),
                 qPrintable(message->text()));
        message->close();

        // Once the scanner takes it, OK writes both and asks for the reboot.
        bench.sim->setFaults({});
        bench.sim->clearRequests();
        QTest::mouseClick(
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
        // The address goes out again, so a refused write must not be remembered as the device's
        // current value.
        QCOMPARE(bench.commands(),
                 (QList<Command>{Command::SetNetworkAddress, Command::SetDataChannelPort}));
        // Counts both clicks together; the refused attempt added nothing.
        QCOMPARE(reboot.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // The slider acts on the device at once, one request per step, while OK only makes the current
    // offset permanent.
    void internalSliderStepsAndOk() {
        LanBench bench;  // offset 250
        LegacyInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        auto *slider = child<QSlider>(&dialog, "offsetSlider");
        QCOMPARE(slider->value(), 250);
        QCOMPARE(labelText(&dialog, "offsetLabel"), QStringLiteral("250"));
        saveScreenshot(&dialog, "legacy_internal_settings_dialog");

        bench.sim->clearRequests();
        slider->setFocus();
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(slider, Qt::Key_Right);
        }
        QCOMPARE(bench.parameters(Command::SetCalibrationOffset),
                 (QList<std::uint16_t>{251, 252, 253}));
        QCOMPARE(labelText(&dialog, "offsetLabel"), QStringLiteral("253"));
        QCOMPARE(bench.sim->settings().calibrationOffset, std::uint16_t(253));

        dialog.accept();
        QCOMPARE(bench.sim->settings().persistedOffset, std::uint16_t(253));
        // Only the last command is checked, because the three slider steps are still in the list.
        QCOMPARE(bench.commands().last(), Command::PersistCalibrationOffset);
    }

    // Unlike the settings dialog, which sends nothing when nothing changed, OK here persists in
    // any case, and without setting the offset again first.
    void internalOkWithoutChangePersists() {
        LanBench bench;
        LegacyInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        bench.sim->clearRequests();
        dialog.accept();
        QCOMPARE(bench.commands(), QList<Command>{Command::PersistCalibrationOffset});
    }

    void internalCancelRestores() {
        orva20_sim::SimulatorConfig config;
        config.calibrationOffset = 700;  // beyond the slider
        LanBench bench(config);
        LegacyInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        auto *slider = child<QSlider>(&dialog, "offsetSlider");
        // The slider ends at 500, so an offset of 700 is shown as 500.
        QCOMPARE(slider->value(), 500);
        // The requests have not been cleared since the bench opened, so this shows that opening
        // the dialog already moves the device from 700 to 500.
        QCOMPARE(bench.parameters(Command::SetCalibrationOffset), QList<std::uint16_t>{500});
        slider->setValue(420);
        bench.sim->clearRequests();
        dialog.reject();
        // Cancel sends back the offset as it was read, 700, not the 500 the slider was limited to
        // nor the 420 set since.
        QCOMPARE(bench.parameters(Command::SetCalibrationOffset), QList<std::uint16_t>{700});
        QCOMPARE(bench.sim->settings().calibrationOffset, std::uint16_t(700));
        QVERIFY(!bench.commands().contains(Command::PersistCalibrationOffset));
    }

    void internalCancelAfterFailedReadWritesZero() {
        LanBench bench;
        // Every answer is corrupt: the read fails at once, while the device still carries out
        // what it is told.
        orva20_sim::SimulatorFaults faults;
        faults.badChecksum = true;
        // Set after the bench has opened its device, so it is the dialog's read that fails and not
        // open().
        bench.sim->setFaults(faults);
        LegacyInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        QCOMPARE(child<QSlider>(&dialog, "offsetSlider")->value(), 0);
        QCOMPARE(labelText(&dialog, "offsetLabel"), QStringLiteral("--"));
        // Answers are good again before Cancel, so the 0 below stems from the earlier failed read.
        bench.sim->setFaults({});
        bench.sim->clearRequests();
        dialog.reject();
        QCOMPARE(bench.parameters(Command::SetCalibrationOffset), QList<std::uint16_t>{0});
        QCOMPARE(bench.sim->settings().calibrationOffset, std::uint16_t(0));
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(LegacyDialogsTest)
#include "LegacyDialogsTest.moc"

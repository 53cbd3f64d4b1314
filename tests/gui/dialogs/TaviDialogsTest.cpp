// The newer family's settings and internal settings dialogs against the TAVI simulator on
// loopback: what they read, what they preview, and exactly which requests OK, Cancel and Reset
// send.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include "gui/dialogs/TaviInternalSettingsDialog.h"
#include "gui/dialogs/TaviSettingsDialog.h"
#include "tests/gui/dialogs/Screenshot.h"
#include "tests/gui/dialogs/TaviDialogFixture.h"

namespace {

// Searches the dialog's whole widget tree by object name, so both the name and the type T must
// match what the dialog sets up. With assertions compiled in, a renamed widget stops the run here
// instead of at a null pointer further on.
template <typename T>
T *child(QWidget *dialog, const char *name) {
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    Q_ASSERT(widget);
    return widget;
}

QString labelText(QWidget *dialog, const char *name) {
    return child<QLabel>(dialog, name)->text();
}

// The click runs the button's directly connected slots before it returns, so a test can compare
// the request log on the next line. The dialog's button box has to contain the button asked for,
// because button() returns null otherwise.
void clickButton(QDialog *dialog, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")->button(which), Qt::LeftButton);
}

// Clicks a check box or radio button on its indicator, where the operator would.
void clickIndicator(QAbstractButton *button) {
    // Eight pixels from the left edge and half way down lands on the indicator even when the
    // layout has stretched the button. A check box ignores clicks outside its indicator and text,
    // so a click at the centre of a wide one could do nothing.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// Changes the simulator's store directly, without going through the Device, so it must run before
// the dialog reads the entry. A failing QCOMPARE returns from this helper alone: the test is
// marked failed, but the calling slot carries on.
void setEntry(TaviDialogFixture &bench, const char *entry, rapidjson::Value value) {
    QCOMPARE(bench.sim->settings().set(entry, value), 0);
}

// Sends separate key clicks so that a slider passes through each value on the way: three Right
// presses from 50 give 51, 52 and 53, with a change signal for each. With times at 0 the widget
// only takes the focus.
void pressKeys(QWidget *widget, Qt::Key key, int times) {
    widget->setFocus();
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(widget, key);
    }
}

const QString kAddress = QStringLiteral("settings/set connectivity.network.ipv4.address ");
const QString kSubnet = QStringLiteral("settings/set connectivity.network.ipv4.subnet ");
const QString kOob = QStringLiteral("settings/set transport.oob.enabled ");
const QString kPort = QStringLiteral("settings/set transport.oob.targetPort ");
const QString kFrequency = QStringLiteral("settings/set scan.frequency ");
const QString kShadowOn = QStringLiteral("settings/set filters.shadowFilter.enabled ");
const QString kShadowStrength = QStringLiteral("settings/set filters.shadowFilter.strength ");
const QString kPersist = QStringLiteral("settings/persist");
const QString kThreshold = QStringLiteral("settings/set rangefinder.backgroundIntensityThreshold ");
const QString kOutlierOn = QStringLiteral("settings/set filters.outlierFilter.enabled ");
const QString kOutlierStrength = QStringLiteral("settings/set filters.outlierFilter.strength ");
const QString kCalibration = QStringLiteral("calibration/set calibration.enabled ");

}  // namespace

// Tests build their own simulator and dialog, so no setting leaks from one test or data row into
// the next. The bench is declared before the dialog because the dialog holds a plain pointer to
// the bench's Device and has to be destroyed first.
class TaviDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void settingsShowReadsDevice() {
        tavi_sim::SimOptions options;
        // Transport mode, port and frequency are set to values that a form left at its initial
        // state would not show together, so the checks below prove that they were read from the
        // device.
        options.oobEnabled = true;
        options.oobTargetPort = 2400;
        options.scanFrequency = 20;
        TaviDialogFixture bench(options);
        QVERIFY(bench.opened);
        TaviSettingsDialog dialog(bench.device.get());
        dialog.show();

        QCOMPARE(labelText(&dialog, "modelLabel"), QStringLiteral("TAVI-S1"));
        QCOMPARE(labelText(&dialog, "serialLabel"), QStringLiteral("SIM-000001"));
        QCOMPARE(labelText(&dialog, "firmwareVersionLabel"), QStringLiteral("0201"));
        QCOMPARE(labelText(&dialog, "hardwareVersionLabel"), QStringLiteral("0100"));
        QCOMPARE(child<QLineEdit>(&dialog, "networkAddressLineEdit")->text(),
                 QStringLiteral("192.168.10.161"));
        QCOMPARE(child<QLineEdit>(&dialog, "subnetMaskLineEdit")->text(),
                 QStringLiteral("255.255.255.0"));
        auto *frequency = child<QComboBox>(&dialog, "scanFrequencyComboBox");
        // The list is fixed by the dialog, not by the scanner. The item text is for display, while
        // the item data holds the frequency in hertz as a number, which is what the other tests
        // pass to findData.
        QCOMPARE(frequency->count(), 5);
        QCOMPARE(frequency->currentText(), QStringLiteral("20 Hz"));
        QCOMPARE(frequency->currentData().toInt(), 20);
        QVERIFY(frequency->isEnabled());
        QVERIFY(child<QGroupBox>(&dialog, "transportModeGroupBox")->isEnabled());
        QVERIFY(child<QRadioButton>(&dialog, "oobTransportModeRadioButton")->isChecked());
        auto *port = child<QLineEdit>(&dialog, "oobTargetPortLineEdit");
        QCOMPARE(port->text(), QStringLiteral("2400"));
        QVERIFY(port->isEnabled());
        // Filling these two widgets fires their change slots, and those slots write to the device
        // at once. Frequency and transport are filled as well but cause no request, since they are
        // written only on OK.
        QVERIFY(child<QCheckBox>(&dialog, "enableShadowFilterCheckBox")->isChecked());
        QCOMPARE(child<QSlider>(&dialog, "shadowFilterStrengthSlider")->value(), 50);
        QCOMPARE(labelText(&dialog, "shadowFilterStrengthLabel"), QStringLiteral("50"));
        // What differed from the fresh form went back to the device through the preview.
        QCOMPARE(bench.writes(), (QStringList{kShadowOn + "true", kShadowStrength + "50"}));
        saveScreenshot(&dialog, "tavi_settings_dialog");

        // The port field follows the mode buttons.
        clickIndicator(child<QRadioButton>(&dialog, "normalTransportModeRadioButton"));
        QVERIFY(!port->isEnabled());
        clickIndicator(child<QRadioButton>(&dialog, "oobTransportModeRadioButton"));
        QVERIFY(port->isEnabled());
    }

    // The rows sit on both sides of each limit: 0101 and 0102 for the scan frequency, 0200 and
    // 0201 for the transport mode. An unread version has to close both gates.
    void settingsFirmwareGates_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("frequency");
        QTest::addColumn<bool>("transport");
        QTest::newRow("unread") << "" << false << false;
        QTest::newRow("0101") << "0101" << false << false;
        QTest::newRow("0102") << "0102" << true << false;
        QTest::newRow("0200") << "0200" << true << false;
        QTest::newRow("0201") << "0201" << true << true;
        QTest::newRow("0300") << "0300" << true << true;
    }
    void settingsFirmwareGates() {
        QFETCH(QString, firmware);
        QFETCH(bool, frequency);
        QFETCH(bool, transport);
        tavi_sim::SimOptions options;
        options.firmwareVersion = firmware.toStdString();
        // Ten differs from the 15 Hz that the box shows when it is not filled, so the text tells
        // whether the device's value was taken over. With firmware 0102 the box reads "10 Hz",
        // with 0101 it stays at "15 Hz".
        options.scanFrequency = 10;
        TaviDialogFixture bench(options);
        TaviSettingsDialog dialog(bench.device.get());
        dialog.show();

        auto *box = child<QComboBox>(&dialog, "scanFrequencyComboBox");
        QCOMPARE(box->isEnabled(), frequency);
        QCOMPARE(box->currentText(), frequency ? QStringLiteral("10 Hz") : QStringLiteral("15 Hz"));
        QCOMPARE(child<QGroupBox>(&dialog, "transportModeGroupBox")->isEnabled(), transport);
        QVERIFY(child<QRadioButton>(&dialog, "normalTransportModeRadioButton")->isChecked());
        QCOMPARE(labelText(&dialog, "firmwareVersionLabel"),
                 firmware.isEmpty() ? QStringLiteral("--") : firmware);

        // Edit everything, enabled or not: OK writes only what the firmware allows.
        box->setCurrentIndex(box->findData(25));
        child<QRadioButton>(&dialog, "oobTransportModeRadioButton")->setChecked(true);
        child<QLineEdit>(&dialog, "oobTargetPortLineEdit")->setText(QStringLiteral("2500"));
        // Drops the requests that showing the dialog caused, so that the comparison below sees
        // what OK sends and nothing else.
        bench.sim->clearRequestLog();
        QSignalSpy reboot(&dialog, SIGNAL(rebootPending()));
        clickButton(&dialog, QDialogButtonBox::Ok);

        QStringList expected;
        // Built in the order in which the dialog writes: transport mode, port, frequency, and a
        // single persist at the end. Firmware 0102 gives the frequency and the persist; 0101 gives
        // an empty list, so there is no persist and no reboot signal either.
        if (transport) {
            expected << kOob + "true" << kPort + "2500";
        }
        if (frequency) {
            expected << kFrequency + "25";
        }
        if (!expected.isEmpty()) {
            expected << kPersist;
        }
        QCOMPARE(bench.writes(), expected);
        QCOMPARE(reboot.count(), expected.isEmpty() ? 0 : 1);
    }

    void settingsFrequencyOutsideListStaysDisabled() {
        tavi_sim::SimOptions options;
        options.scanFrequency = 12;  // a value this program never writes
        TaviDialogFixture bench(options);
        TaviSettingsDialog dialog(bench.device.get());
        dialog.show();
        // There is no entry for 12, so the box stays at 15 Hz and is disabled although the
        // firmware would allow editing. Were it still treated as editable, a plain OK could
        // replace the scanner's 12 with a value nobody chose.
        auto *box = child<QComboBox>(&dialog, "scanFrequencyComboBox");
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->currentText(), QStringLiteral("15 Hz"));
        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Ok);
        QCOMPARE(bench.writes(), QStringList());
    }

    void settingsAccept_data() {
        QTest::addColumn<QString>("address");  // null: left as read
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("oob");  // -1: left as read, 0 normal, 1 out-of-band
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("frequency");  // 0: left as read
        QTest::addColumn<int>("strengthSteps");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<bool>("reboot");

        // A default-constructed QString is null, whereas "" in a row is empty but not null. The
        // test body depends on that difference: null leaves the field as it was read, and the
        // empty text really clears it.
        const QString same;
        QTest::newRow("nothing changed")
            << same << same << -1 << same << 0 << 0 << QStringList() << false;
        QTest::newRow("address") << "10.0.0.9" << same << -1 << same << 0 << 0
                                 << QStringList{kAddress + "\"10.0.0.9\"", kPersist} << true;
        QTest::newRow("subnet mask") << same << "255.255.0.0" << -1 << same << 0 << 0
                                     << QStringList{kSubnet + "\"255.255.0.0\"", kPersist} << true;
        QTest::newRow("emptied address fields are not written")
            << ""
            << "" << -1 << same << 0 << 0 << QStringList() << false;
        // Mode and port are written as separate entries, mode first, and one persist covers both.
        QTest::newRow("out-of-band with another port")
            << same << same << 1 << "2400" << 0 << 0
            << QStringList{kOob + "true", kPort + "2400", kPersist} << true;
        QTest::newRow("frequency") << same << same << -1 << same << 25 << 0
                                   << QStringList{kFrequency + "25", kPersist} << true;
        // Two steps from 50 send 51 and 52 while the keys are pressed, before OK is clicked. OK
        // then adds just the persist, and no reboot is asked for because the filter setting is
        // already in effect.
        QTest::newRow("only the filter persists without a reboot")
            << same << same << -1 << same << 0 << 2
            << QStringList{kShadowStrength + "51", kShadowStrength + "52", kPersist} << false;
    }
    // Applies the row's edits to a freshly shown dialog and then clicks OK. The log is cleared
    // after show() and before the edits, so the expected list contains the slider's preview writes
    // followed by what OK sends.
    void settingsAccept() {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(int, oob);
        QFETCH(QString, port);
        QFETCH(int, frequency);
        QFETCH(int, strengthSteps);
        QFETCH(QStringList, writes);
        QFETCH(bool, reboot);

        TaviDialogFixture bench;  // firmware 0201: everything editable
        TaviSettingsDialog dialog(bench.device.get());
        QSignalSpy rebootPending(&dialog, SIGNAL(rebootPending()));
        dialog.show();
        bench.sim->clearRequestLog();

        if (!address.isNull()) {
            child<QLineEdit>(&dialog, "networkAddressLineEdit")->setText(address);
        }
        if (!mask.isNull()) {
            child<QLineEdit>(&dialog, "subnetMaskLineEdit")->setText(mask);
        }
        if (oob == 1) {
            clickIndicator(child<QRadioButton>(&dialog, "oobTransportModeRadioButton"));
        }
        if (!port.isNull()) {
            child<QLineEdit>(&dialog, "oobTargetPortLineEdit")->setText(port);
        }
        if (frequency) {
            auto *box = child<QComboBox>(&dialog, "scanFrequencyComboBox");
            box->setCurrentIndex(box->findData(frequency));
        }
        // Runs for every row; with no steps it moves the focus to the slider and sends nothing.
        pressKeys(child<QSlider>(&dialog, "shadowFilterStrengthSlider"), Qt::Key_Right,
                  strengthSteps);
        clickButton(&dialog, QDialogButtonBox::Ok);

        QCOMPARE(bench.writes(), writes);
        QCOMPARE(rebootPending.count(), reboot ? 1 : 0);
        // OK closes the dialog as accepted even when there was nothing to write.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A field that cannot be written is marked, says what it takes, and nothing at all is
    // sent, not even the frequency that is fine.
    void settingsRefusesBeforeWriting_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("allowed");  // part of the tooltip
        const QString port = QStringLiteral("oobTargetPortLineEdit");
        const QString address = QStringLiteral("networkAddressLineEdit");
        const QString mask = QStringLiteral("subnetMaskLineEdit");
        // The port rows cover both ends of the range, a missing number and trailing letters. All
        // four expect the same hint, since the tooltip states the permitted range and not the
        // particular mistake.
        QTest::newRow("port above 65535") << port << "70000"
                                          << "1 to 65535";
        QTest::newRow("empty port") << port << ""
                                    << "1 to 65535";
        QTest::newRow("port 0") << port << "0"
                                << "1 to 65535";
        QTest::newRow("port with letters") << port << "24x"
                                           << "1 to 65535";
        QTest::newRow("all zeros address") << address << "0.0.0.0"
                                           << "not 0.0.0.0";
        // Three parts instead of four do not make an address, and the tooltip answers with an
        // example of a valid one. The next two rows parse correctly and are refused for the range
        // they belong to.
        QTest::newRow("unparsable address") << address << "1.2.3"
                                            << "192.168.10.20";
        QTest::newRow("loopback address") << address << "127.0.0.1"
                                          << "127.x.x.x";
        QTest::newRow("multicast address") << address << "239.1.2.3"
                                           << "multicast";
        QTest::newRow("all ones mask") << mask << "255.255.255.255"
                                       << "contiguous";
        QTest::newRow("non-contiguous mask") << mask << "255.0.255.0"
                                             << "contiguous";
    }
    void settingsRefusesBeforeWriting() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, allowed);

        TaviDialogFixture bench;
        TaviSettingsDialog dialog(bench.device.get());
        QSignalSpy rebootPending(&dialog, SIGNAL(rebootPending()));
        dialog.show();
        auto *box = child<QComboBox>(&dialog, "scanFrequencyComboBox");
        // A valid change waiting next to the bad field. If the dialog checked and wrote field by
        // field, this frequency could reach the scanner although the form as a whole is refused.
        box->setCurrentIndex(box->findData(25));
        // The name comes from the data row as a QString, so findChild is called directly. The port
        // rows run with the dialog still in normal mode, which shows that the port is checked even
        // while its field is disabled.
        auto *edit = dialog.findChild<QLineEdit *>(field);
        edit->setText(text);
        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Ok);

        QCOMPARE(bench.writes(), QStringList());
        QCOMPARE(rebootPending.count(), 0);
        QVERIFY(dialog.isVisible());
        // The mark is a dynamic property on the line edit. A property that was never set reads as
        // false, so this fails when the dialog refuses without marking the field.
        QVERIFY(edit->property("refused").toBool());
        QVERIFY2(edit->toolTip().contains(allowed), qPrintable(edit->toolTip()));
    }

    void settingsFailedWriteStops_data() {
        QTest::addColumn<QString>("method");  // the request the scanner refuses
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("message");
        // The log records a request even when the scanner refuses it, so the address shows up here
        // once. The frequency was waiting too and is missing from the list because the first
        // failure ends the sequence.
        QTest::newRow("refused write") << "settings/set" << QStringList{kAddress + "\"10.0.0.9\""}
                                       << "IP address was not written: request refused";
        // Here both values are accepted and only the final step fails. The settings are then
        // active but not stored, so the message is about storing and no reboot is requested.
        QTest::newRow("refused persist")
            << "settings/persist"
            << QStringList{kAddress + "\"10.0.0.9\"", kFrequency + "25", kPersist}
            << "not stored: scanner reported an internal error";
    }
    void settingsFailedWriteStops() {
        QFETCH(QString, method);
        QFETCH(QStringList, writes);
        QFETCH(QString, message);

        TaviDialogFixture bench;
        TaviSettingsDialog dialog(bench.device.get());
        QSignalSpy rebootPending(&dialog, SIGNAL(rebootPending()));
        dialog.show();
        child<QLineEdit>(&dialog, "networkAddressLineEdit")->setText(QStringLiteral("10.0.0.9"));
        auto *box = child<QComboBox>(&dialog, "scanFrequencyComboBox");
        box->setCurrentIndex(box->findData(25));
        // The fault is bound to one method name, so the others keep working. The code decides the
        // wording expected in the message: -32602 leads to "request refused", -32603 to "scanner
        // reported an internal error".
        bench.sim->faults().setError(method == QLatin1String("settings/set") ? -32602 : -32603,
                                     method.toStdString());
        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Ok);

        QCOMPARE(bench.writes(), writes);
        QCOMPARE(rebootPending.count(), 0);
        QVERIFY(dialog.isVisible());
        // The message box is looked up after the click has returned, so the dialog must open it
        // without waiting for an answer; a blocking exec() would hang the test in clickButton. It
        // also has to be a child of the dialog to be found here.
        auto *box2 = dialog.findChild<QMessageBox *>();
        QVERIFY(box2);
        QVERIFY2(box2->text().contains(message), qPrintable(box2->text()));
        box2->close();

        // Once the scanner takes them, OK writes and stores everything and asks for the reboot.
        bench.sim->faults().setError(0, std::string());
        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Ok);
        // The full set is sent again in both rows, even after the refused persist, where the
        // scanner had already taken the address and the frequency. A failed OK must therefore not
        // count accepted values as done.
        QCOMPARE(bench.writes(),
                 (QStringList{kAddress + "\"10.0.0.9\"", kFrequency + "25", kPersist}));
        QCOMPARE(rebootPending.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void settingsRebootQuestionMayDestroyOwner() {
        // The owner's answer to rebootPending runs an event loop in which the scanner may
        // detach and the owner, with this dialog, be destroyed.
        TaviDialogFixture bench;
        // Owner and dialog live on the heap because the signal handler deletes them. As a child of
        // the owner, the dialog is destroyed together with it.
        auto *owner = new QWidget;
        auto *dialog = new TaviSettingsDialog(bench.device.get(), owner);
        QPointer<TaviSettingsDialog> guard(dialog);
        bool closedFirst = false;
        // The handler runs inside the dialog's own emit, so the dialog no longer exists when emit
        // returns. This requires the signal to be the last thing OK does: any access to a member
        // afterwards would touch freed memory. The visibility is noted before the delete, while
        // the dialog can still be asked.
        connect(dialog, &TaviSettingsDialog::rebootPending, [&closedFirst, owner, dialog] {
            closedFirst = !dialog->isVisible();
            delete owner;
        });
        dialog->show();
        child<QLineEdit>(dialog, "networkAddressLineEdit")->setText(QStringLiteral("10.0.0.9"));
        clickButton(dialog, QDialogButtonBox::Ok);
        QVERIFY(closedFirst);
        QVERIFY(guard.isNull());
        // The address must have been written before the signal went out, since no dialog is left
        // to write it later.
        QCOMPARE(bench.sim->settings().stringValue("connectivity.network.ipv4.address"),
                 std::string("10.0.0.9"));
    }

    void settingsShadowPreviewRestoredOnCancel() {
        TaviDialogFixture bench;  // shadow filter on, strength 50
        TaviSettingsDialog dialog(bench.device.get());
        dialog.show();
        bench.sim->clearRequestLog();

        auto *slider = child<QSlider>(&dialog, "shadowFilterStrengthSlider");
        pressKeys(slider, Qt::Key_Right, 3);
        QCOMPARE(labelText(&dialog, "shadowFilterStrengthLabel"), QStringLiteral("53"));
        // Unticking sends the enabled flag alone. The strength stays at 53 on the device and the
        // slider is merely disabled, so Cancel has two entries to put back.
        clickIndicator(child<QCheckBox>(&dialog, "enableShadowFilterCheckBox"));
        QVERIFY(!slider->isEnabled());
        QCOMPARE(bench.writes(), (QStringList{kShadowStrength + "51", kShadowStrength + "52",
                                              kShadowStrength + "53", kShadowOn + "false"}));
        QCOMPARE(bench.sim->settings().intValue("filters.shadowFilter.strength"), 53);

        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Cancel);
        // Cancel restores the values read when the dialog was shown, the flag first and then the
        // strength, going from off and 53 back to on and 50. There is no persist, since the
        // preview was never stored.
        QCOMPARE(bench.writes(), (QStringList{kShadowOn + "true", kShadowStrength + "50"}));
        QVERIFY(bench.sim->settings().boolValue("filters.shadowFilter.enabled"));
        QCOMPARE(bench.sim->settings().intValue("filters.shadowFilter.strength"), 50);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void settingsCancelWithoutChangeSendsNothing() {
        TaviDialogFixture bench;
        TaviSettingsDialog dialog(bench.device.get());
        dialog.show();
        bench.sim->clearRequestLog();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Compares the complete log and not just writes(), so even a read request on Escape would
        // fail the test.
        QCOMPARE(bench.log(), QStringList());
        QVERIFY(!dialog.isVisible());
    }

    void internalShowAndStatusPoll() {
        TaviDialogFixture bench;  // threshold 400, outlier off at 30, calibration on
        TaviInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        QCOMPARE(child<QSlider>(&dialog, "backgroundIntensityThresholdSlider")->value(), 400);
        QCOMPARE(labelText(&dialog, "backgroundIntensityThresholdLabel"), QStringLiteral("400"));
        QVERIFY(!child<QCheckBox>(&dialog, "enableOutlierFilterCheckBox")->isChecked());
        auto *outlier = child<QSlider>(&dialog, "outlierFilterStrengthSlider");
        QCOMPARE(outlier->value(), 30);
        QVERIFY(!outlier->isEnabled());
        QCOMPARE(labelText(&dialog, "outlierFilterStrengthLabel"), QStringLiteral("30"));
        auto *calibration = child<QCheckBox>(&dialog, "enableCalibrationCheckBox");
        QVERIFY(calibration->isChecked());
        // A widget can have the focus only while its window is active, and not every platform
        // activates a test window. The focus is therefore checked only where the dialog did become
        // active.
        QVERIFY(calibration->hasFocus() || !dialog.isActiveWindow());
        // Filling the form sends back the values that move a widget from its initial state. The
        // outlier flag is absent because the device has it off and the box starts unticked, so no
        // change signal fires.
        QCOMPARE(bench.writes(),
                 (QStringList{kThreshold + "400", kOutlierStrength + "30", kCalibration + "true"}));

        auto *timer = dialog.findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 500);
        // The state arrives with a poll, so the label is checked repeatedly for up to five seconds
        // instead of once.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(&dialog, "stateLabel"), QStringLiteral("IDLE"), 5000);
        // The simulated motor speed is not a fixed number, so any value from 14.000 to 15.999 with
        // exactly three decimals passes: 14.987 matches, 15.5 does not.
        QVERIFY(QRegularExpression(QStringLiteral("^1[45]\\.\\d{3}$"))
                    .match(labelText(&dialog, "motorFrequencyLabel"))
                    .hasMatch());
        saveScreenshot(&dialog, "tavi_internal_settings_dialog");

        // Twice a second: three or four polls in 1.7 s (two on a machine that lags a tick).
        bench.sim->clearRequestLog();
        // qWait keeps the event loop running, without which the timer could not fire. At 500 ms
        // per tick, 1700 ms holds three full intervals, plus a fourth tick if the first one is
        // already due soon.
        QTest::qWait(1700);
        const int polls = bench.log().count(QStringLiteral("device/queryInfo status.state"));
        QVERIFY2(polls >= 2 && polls <= 4, qPrintable(QString::number(polls)));
        // State and motor frequency are requested together in a poll, so their counts must agree
        // whatever the number of ticks was.
        QCOMPARE(bench.log().count(QStringLiteral("device/queryInfo status.motorFrequency")),
                 polls);
    }

    void internalOneRequestPerStep() {
        TaviDialogFixture bench;
        TaviInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        bench.sim->clearRequestLog();
        pressKeys(child<QSlider>(&dialog, "backgroundIntensityThresholdSlider"), Qt::Key_Right, 3);
        QCOMPARE(labelText(&dialog, "backgroundIntensityThresholdLabel"), QStringLiteral("403"));

        auto *outlierOn = child<QCheckBox>(&dialog, "enableOutlierFilterCheckBox");
        auto *outlier = child<QSlider>(&dialog, "outlierFilterStrengthSlider");
        // The filter has to be switched on before the keys are pressed, because its slider starts
        // disabled and would ignore them. Then two Left presses from 30 send 29 and 28.
        clickIndicator(outlierOn);
        QVERIFY(outlier->isEnabled());
        pressKeys(outlier, Qt::Key_Left, 2);
        QCOMPARE(labelText(&dialog, "outlierFilterStrengthLabel"), QStringLiteral("28"));
        clickIndicator(outlierOn);
        QVERIFY(!outlier->isEnabled());
        QCOMPARE(outlier->value(), 28);
        clickIndicator(child<QCheckBox>(&dialog, "enableCalibrationCheckBox"));

        QCOMPARE(bench.writes(),
                 (QStringList{kThreshold + "401", kThreshold + "402", kThreshold + "403",
                              kOutlierOn + "true", kOutlierStrength + "29", kOutlierStrength + "28",
                              kOutlierOn + "false", kCalibration + "false"}));
        QCOMPARE(bench.sim->settings().intValue("rangefinder.backgroundIntensityThreshold"), 403);
        QVERIFY(!bench.sim->settings().boolValue("calibration.enabled"));
        // Changes stay on the device after Close; nothing is persisted.
        clickButton(&dialog, QDialogButtonBox::Close);
        QCOMPARE(bench.sim->settings().intValue("rangefinder.backgroundIntensityThreshold"), 403);
        // contains() on a string list compares whole entries, so this looks for exactly
        // "settings/persist". The log has not been cleared since the dialog was shown, so it
        // covers every step above as well as Close.
        QVERIFY(!bench.log().contains(kPersist));
    }

    void internalResetWritesBaselines() {
        TaviDialogFixture bench;
        TaviInternalSettingsDialog dialog(bench.device.get());
        dialog.show();

        // Without any change Reset still writes all four, in order.
        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Reset);
        // The baselines are the values read when the dialog was shown, not factory defaults; here
        // they happen to be the simulator's starting values.
        const QStringList baselines{kThreshold + "400", kOutlierOn + "false",
                                    kOutlierStrength + "30", kCalibration + "true"};
        QCOMPARE(bench.writes(), baselines);

        // After changes, the widgets that move back write once more through their slots.
        pressKeys(child<QSlider>(&dialog, "backgroundIntensityThresholdSlider"), Qt::Key_Right, 1);
        clickIndicator(child<QCheckBox>(&dialog, "enableCalibrationCheckBox"));
        bench.sim->clearRequestLog();
        clickButton(&dialog, QDialogButtonBox::Reset);
        // Six requests in all: the four baselines, then one each from the threshold going from 401
        // to 400 and from calibration being ticked again. The outlier widgets had not moved, so
        // they add nothing.
        QCOMPARE(bench.writes(),
                 baselines + (QStringList{kThreshold + "400", kCalibration + "true"}));
        QCOMPARE(child<QSlider>(&dialog, "backgroundIntensityThresholdSlider")->value(), 400);
        QVERIFY(child<QCheckBox>(&dialog, "enableCalibrationCheckBox")->isChecked());
        QVERIFY(dialog.isVisible());
    }

    void internalThresholdAboveRangeClamped() {
        TaviDialogFixture bench;
        // Set before the dialog exists, so that 5000 is what the dialog reads and keeps as its
        // baseline.
        setEntry(bench, "rangefinder.backgroundIntensityThreshold", rapidjson::Value(5000));
        TaviInternalSettingsDialog dialog(bench.device.get());
        dialog.show();
        QCOMPARE(child<QSlider>(&dialog, "backgroundIntensityThresholdSlider")->value(), 4095);
        QCOMPARE(labelText(&dialog, "backgroundIntensityThresholdLabel"), QStringLiteral("4095"));
        // Showing the dialog is enough to change the device: the slider stops at its maximum of
        // 4095, and its change slot writes that number over the 5000.
        QVERIFY(bench.writes().contains(kThreshold + "4095"));
        QCOMPARE(bench.sim->settings().intValue("rangefinder.backgroundIntensityThreshold"), 4095);
        // Reset puts the device's own value back.
        clickButton(&dialog, QDialogButtonBox::Reset);
        // Reset has to write the stored baseline and not the slider's value, which cannot go
        // beyond 4095. The slider is already at its maximum, so setting it to 5000 would not move
        // it or send another 4095 afterwards.
        QCOMPARE(bench.sim->settings().intValue("rangefinder.backgroundIntensityThreshold"), 5000);
    }
};

QTEST_MAIN(TaviDialogsTest)
#include "TaviDialogsTest.moc"

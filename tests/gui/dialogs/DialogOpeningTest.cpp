// The device list item opens the dialogs of its scanner's family: settings dialogs as its own
// modeless children (closed when it stops streaming, reboot question connected), the firmware
// dialog window-modal on the list so that it outlives the item.
#include <QApplication>
#include <QDialogButtonBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "core/GenericDeviceInfo.h"
#include "gui/devices/DeviceListViewItem.h"
#include "gui/dialogs/DialogPlacement.h"
#include "gui/dialogs/LegacyInternalSettingsDialog.h"
#include "gui/dialogs/LegacySettingsDialog.h"
#include "gui/dialogs/TaviInternalSettingsDialog.h"
#include "gui/dialogs/TaviSettingsDialog.h"
#include "gui/dialogs/TaviUpdateFirmwareDialog.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "tests/gui/dialogs/TaviDialogFixture.h"

namespace {

// Drives DeviceListViewItem through clicks and direct calls and checks which dialogs appear, under
// which parent, and when they go away. The newer-family slots point an item at the simulator of a
// TaviDialogFixture and activate it before opening dialogs; the legacy slots use a USB location
// and open them without activation. direct() looks at immediate children alone, so finding a
// dialog proves its parent as well as its type. The placement slots first test the geometry
// function with plain rectangles, then the same rule through a shown view.
GenericDeviceInfo taviInfo(std::uint16_t port) {
    // The number is the loopback address in host byte order: 0x7F is 127, followed by two zero
    // bytes and 1.
    const auto location = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, port);
    tavi_sdk::DeviceInfo info("sim", &location);
    info.properties()["model"] = "TAVI-S1";
    return GenericDeviceInfo(info);
}

QPushButton *button(QWidget *item, const char *name) {
    auto *b = item->findChild<QPushButton *>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

// A dialog is a window of its own but stays a QObject child of its parent, so this finds it.
// Without FindDirectChildrenOnly, a search in the list would also return dialogs that belong to an
// item.
template <typename T>
QList<T *> direct(QWidget *parent) {
    return parent->findChildren<T *>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

class DialogOpeningTest : public QObject {
    Q_OBJECT

private slots:
    void taviItemOpensItsDialogs() {
        TaviDialogFixture bench;
        QWidget list;
        // On the heap, because the test deletes the item while the list is still alive.
        auto *item = new DeviceListViewItem(taviInfo(bench.sim->port()), &list);
        list.show();
        QVERIFY(item->activate());

        QTest::mouseClick(button(item, "settingsButton"), Qt::LeftButton);
        QCOMPARE(direct<TaviSettingsDialog>(item).size(), 1);
        // QPointer turns null when the dialog is destroyed, so the test can watch for that without
        // holding a dangling pointer.
        QPointer<QDialog> settings = direct<TaviSettingsDialog>(item).first();
        QVERIFY(settings->isVisible());
        QVERIFY(!settings->isModal());
        QVERIFY(settings->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(settings->findChild<QLabel *>(QStringLiteral("modelLabel"))->text(),
                 QStringLiteral("TAVI-S1"));

        item->openInternalSettingsDialog();  // its button stays hidden
        QCOMPARE(direct<TaviInternalSettingsDialog>(item).size(), 1);
        QPointer<QDialog> internal = direct<TaviInternalSettingsDialog>(item).first();
        QVERIFY(internal->isVisible());
        QVERIFY(internal->testAttribute(Qt::WA_DeleteOnClose));

        QTest::mouseClick(button(item, "updateFirmwareButton"), Qt::LeftButton);
        QCOMPARE(direct<TaviUpdateFirmwareDialog>(&list).size(), 1);
        QPointer<QDialog> firmware = direct<TaviUpdateFirmwareDialog>(&list).first();
        QVERIFY(firmware->isVisible());
        // Window modality blocks user input to the list's window, not calls from code, so the item
        // can still be deactivated and deleted below.
        QCOMPARE(firmware->windowModality(), Qt::WindowModal);
        QVERIFY(firmware->testAttribute(Qt::WA_DeleteOnClose));

        // Stopping the stream closes the settings dialogs; the firmware dialog stays and even
        // outlives the item.
        item->deactivate(false);
        // WA_DeleteOnClose destroys a closed dialog through deleteLater(), so the event loop has
        // to run before the pointers turn null.
        QTRY_VERIFY(settings.isNull() && internal.isNull());
        delete item;
        QVERIFY(!firmware.isNull());
        QVERIFY(firmware->isVisible());
        firmware->close();
        QTRY_VERIFY(firmware.isNull());
    }

    void taviSettingsAskForReboot() {
        TaviDialogFixture bench;
        QWidget list;
        // Declared after the list, so it is destroyed first and takes itself off the list's
        // children. The other order would make the list delete an object on the stack.
        DeviceListViewItem item(taviInfo(bench.sim->port()), &list);
        list.show();
        QVERIFY(item.activate());
        item.openSettingsDialog();
        auto *dialog = direct<TaviSettingsDialog>(&item).first();
        dialog->findChild<QLineEdit *>(QStringLiteral("networkAddressLineEdit"))
            ->setText(QStringLiteral("10.0.0.9"));

        // The reboot question comes up; Cancel sends nothing.
        QString title;
        // Queued before the click, since a message box run by exec() holds the caller until it is
        // answered from its own event loop. The callback fires once; if no box is active then, the
        // title stays unset and the comparison below fails.
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                box->button(QMessageBox::Cancel)->click();
            }
        });
        // Opening the dialog may have sent requests of its own. From here on the log holds what Ok
        // causes.
        bench.sim->clearRequestLog();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE(title, QStringLiteral("Device Reboot Required"));
        // Cancel withholds the reboot alone: the changed settings are persisted all the same.
        QVERIFY(bench.log().contains(QStringLiteral("settings/persist")));
        QVERIFY(!bench.log().contains(QStringLiteral("device/reboot")));
        item.deactivate(false);
    }

    void legacyItemOpensItsDialogs() {
        // A USB scanner that is not there: the dialogs open all the same and show "--".
        QWidget list;
        auto *item = new DeviceListViewItem(
            GenericDeviceInfo(orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(1, 5))), &list);
        list.show();
        item->openSettingsDialog();
        QCOMPARE(direct<LegacySettingsDialog>(item).size(), 1);
        QDialog *settings = direct<LegacySettingsDialog>(item).first();
        QVERIFY(settings->isVisible() && !settings->isModal());
        QVERIFY(settings->testAttribute(Qt::WA_DeleteOnClose));
        // The model is known from the device information, so it shows even though the scanner
        // cannot be read.
        QCOMPARE(settings->findChild<QLabel *>(QStringLiteral("modelLabel"))->text(),
                 QStringLiteral("ORVA-20B"));
        item->openInternalSettingsDialog();
        QCOMPARE(direct<LegacyInternalSettingsDialog>(item).size(), 1);
        QVERIFY(direct<LegacyInternalSettingsDialog>(item).first()->testAttribute(
            Qt::WA_DeleteOnClose));
        // Both dialogs are still open here and go with the item, being its children.
        delete item;
    }

    // A 360 x 450 settings dialog beside a window, away from the sensor's origin.
    void dialogPositionKeepsClearOfTheSensor_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("expected");
        const QRect wide(0, 0, 1920, 1080);
        const QRect fitting(0, 0, 1280, 800);
        // The window ends at x = 100 + 1280 = 1380 and 1380 + 360 = 1740 fits within 1920, so the
        // dialog starts there, level with the window's top.
        QTest::newRow("room on the right, sensor in the middle")
            << QRect(100, 50, 1280, 800) << wide << QPoint(700, 450) << QPoint(1380, 50);
        // The window's middle is x = 1040 and the sensor lies right of it at 1200; on the left,
        // 400 - 360 = 40 is still on the screen.
        QTest::newRow("sensor right of the middle: the left first")
            << QRect(400, 50, 1280, 800) << wide << QPoint(1200, 450) << QPoint(40, 50);
        // The left would need x = -360, so the right is taken although the sensor is on that side:
        // 1280 + 360 = 1640 fits within 1700.
        QTest::newRow("room only on the sensor's side")
            << fitting << QRect(0, 0, 1700, 900) << QPoint(1000, 400) << QPoint(1280, 0);
        // Over the window's right side: 1280 - 360 = 920, which leaves the sensor at 600
        // uncovered.
        QTest::newRow("no room beside: over the right side")
            << fitting << fitting << QPoint(600, 400) << QPoint(920, 0);
        // The right side would cover 920 to 1279 and with it the sensor at 1000, so the dialog
        // goes to the left edge.
        QTest::newRow("no room beside, sensor panned right: over the left side")
            << fitting << fitting << QPoint(1000, 400) << QPoint(0, 0);
        // The window ends at x = -200 + 1280 = 1080, and 1080 - 360 = 720. Its top at 700 would
        // put the dialog's bottom at 1150, so y is pulled up to 1024 - 450 = 574.
        QTest::newRow("window partly off the screen: the dialog stays on it")
            << QRect(-200, 700, 1280, 800) << QRect(0, 0, 1280, 1024) << QPoint(300, 900)
            << QPoint(720, 574);
    }
    void dialogPositionKeepsClearOfTheSensor() {
        QFETCH(QRect, window);
        QFETCH(QRect, screen);
        QFETCH(QPoint, origin);
        QFETCH(QPoint, expected);
        const QSize dialog(360, 450);
        const QPoint at = dialogPositionBesideScan(dialog, window, screen, origin);
        QCOMPARE(at, expected);
        // These two rules hold for any row, whatever exact position it expects.
        QVERIFY(screen.contains(QRect(at, dialog)));
        QVERIFY(!QRect(at, dialog).contains(origin));
    }

    // The item floats over a scan view, as in the window; its settings dialog opens clear of
    // wherever the view shows the sensor.
    void settingsDialogOpensBesideTheScan_data() {
        QTest::addColumn<double>("pan");  // scene centimetres the view is panned by
        QTest::newRow("sensor in the middle") << 0.0;
        // The view has no scaling, so a scene unit is a pixel: centring on x = 250 shows the
        // sensor 250 pixels left of the middle, still inside the 780 pixel wide view.
        QTest::newRow("sensor on the left") << 250.0;
        QTest::newRow("sensor on the right") << -250.0;
    }
    void settingsDialogOpensBesideTheScan() {
        QFETCH(double, pan);
        // Much larger than the view, so that centerOn() is not held back at a scene edge.
        QGraphicsScene scene(-5000, -5000, 10000, 10000);
        QGraphicsView view(&scene);
        view.resize(780, 560);
        auto *item = new DeviceListViewItem(
            GenericDeviceInfo(orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(1, 5))), &view);
        view.show();
        // Global positions are dependable only once the window system has placed and exposed the
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.centerOn(QPointF(pan, 0.0));
        item->openSettingsDialog();
        QDialog *settings = direct<LegacySettingsDialog>(item).first();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        const QPoint origin = view.viewport()->mapToGlobal(view.mapFromScene(QPointF(0, 0)));
        // Guards the next check: a sensor outside the window would be clear of the dialog without
        // proving anything.
        QVERIFY(view.frameGeometry().contains(origin));
        QVERIFY2(!settings->frameGeometry().contains(origin),
                 qPrintable(QStringLiteral("origin %1,%2 under the dialog at %3,%4")
                                .arg(origin.x())
                                .arg(origin.y())
                                .arg(settings->x())
                                .arg(settings->y())));
    }
};

QTEST_MAIN(DialogOpeningTest)
#include "DialogOpeningTest.moc"

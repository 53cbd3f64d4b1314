// The device list item opens the dialogs of its scanner's family: settings dialogs as its own
// modeless children (closed when it stops streaming, reboot question connected), the firmware
// dialog window-modal on the list so that it outlives the item.
#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "core/GenericDeviceInfo.h"
#include "gui/devices/DeviceListViewItem.h"
#include "gui/dialogs/LegacyInternalSettingsDialog.h"
#include "gui/dialogs/LegacySettingsDialog.h"
#include "gui/dialogs/TaviInternalSettingsDialog.h"
#include "gui/dialogs/TaviSettingsDialog.h"
#include "gui/dialogs/TaviUpdateFirmwareDialog.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "tests/gui/dialogs/TaviBench.h"

namespace {

GenericDeviceInfo taviInfo(std::uint16_t port) {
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

template <typename T>
QList<T *> direct(QWidget *parent) {
    return parent->findChildren<T *>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

class DialogOpeningTest : public QObject {
    Q_OBJECT

private slots:
    void taviItemOpensItsDialogs() {
        TaviBench bench;
        QWidget list;
        auto *item = new DeviceListViewItem(taviInfo(bench.sim->port()), &list);
        list.show();
        QVERIFY(item->activate());

        QTest::mouseClick(button(item, "settingsButton"), Qt::LeftButton);
        QCOMPARE(direct<TaviSettingsDialog>(item).size(), 1);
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
        QCOMPARE(firmware->windowModality(), Qt::WindowModal);
        QVERIFY(firmware->testAttribute(Qt::WA_DeleteOnClose));

        // Stopping the stream closes the settings dialogs; the firmware dialog stays and even
        // outlives the item.
        item->deactivate(false);
        QTRY_VERIFY(settings.isNull() && internal.isNull());
        delete item;
        QVERIFY(!firmware.isNull());
        QVERIFY(firmware->isVisible());
        firmware->close();
        QTRY_VERIFY(firmware.isNull());
    }

    void taviSettingsAskForReboot() {
        TaviBench bench;
        QWidget list;
        DeviceListViewItem item(taviInfo(bench.sim->port()), &list);
        list.show();
        QVERIFY(item.activate());
        item.openSettingsDialog();
        auto *dialog = direct<TaviSettingsDialog>(&item).first();
        dialog->findChild<QLineEdit *>(QStringLiteral("networkAddressLineEdit"))
            ->setText(QStringLiteral("10.0.0.9"));

        // The reboot question comes up; Cancel sends nothing.
        QString title;
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                box->button(QMessageBox::Cancel)->click();
            }
        });
        bench.sim->clearRequestLog();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(title, QStringLiteral("Device Reboot Required"));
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
        QCOMPARE(settings->findChild<QLabel *>(QStringLiteral("modelLabel"))->text(),
                 QStringLiteral("ORVA-20B"));
        item->openInternalSettingsDialog();
        QCOMPARE(direct<LegacyInternalSettingsDialog>(item).size(), 1);
        QVERIFY(direct<LegacyInternalSettingsDialog>(item).first()->testAttribute(
            Qt::WA_DeleteOnClose));
        delete item;
    }
};

QTEST_MAIN(DialogOpeningTest)
#include "DialogOpeningTest.moc"

/*
 * Drives one real main window through its device list and checks the rendered result by pixel
 * colours, widget state and geometry. Scanners and scans enter as signals emitted on the list, so
 * most checks need no network; the row tests click a row and open a loopback connection. The
 * window is built once and shared by every test, and Qt Test runs the slots in declared order, so
 * rows and check boxes set by one test are still there in the next.
 */
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "SyntheticScan.h"
#include "app/IntensityColorMap.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "core/GenericDeviceInfo.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "resources/QuillonResources.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tools/tavi_sim/Simulator.h"

// Renders the whole window with a realistic scan, as an operator sees it, into PNG files in
// $QUILLON_ARTIFACTS, and checks that the scan actually reached the picture.
class MainWindowScreenshotTest : public QObject {
    Q_OBJECT

private:
    // Owns the two widgets below as children; they are found by object name in initTestCase and
    // dangle once cleanupTestCase deletes the window.
    MainWindow *window = nullptr;
    LaserScanView *view = nullptr;
    DeviceListView *list = nullptr;

    QImage shoot(const QString &name) { return shootWindow(window, name); }

    // Looks at every second pixel of every second row, 640 x 400 samples for a 1280 x 800 picture,
    // so a mark one pixel wide can be missed. Alpha is masked off, and callers must mask their
    // colours the same way.
    static QSet<QRgb> coloursIn(const QImage &image) {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2) {
            // The cast reads four bytes per pixel, so the image must be in a 32-bit format.
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(line[x] & 0xFFFFFF);
        }
        return colours;
    }

private slots:
    void initTestCase() {
        initQuillonResources();
        window = new MainWindow(nullptr, quietDiscovery());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        view = window->findChild<LaserScanView *>(QStringLiteral("graphicsView"));
        list = window->findChild<DeviceListView *>(QStringLiteral("widget"));
        QVERIFY(view && list);

        // Three scanners in the list, as on a bench: none is opened until it is clicked.
        const tavi_sdk::NetworkLocation taviAt(qToBigEndian<quint32>(0xC0A8010Au),
                                               qToBigEndian<quint16>(2368));
        tavi_sdk::DeviceInfo tavi("TAVI-270 bench", &taviAt);
        tavi.properties()["model"] = "TAVI-270";
        emit list->deviceAttached(std::make_shared<GenericDeviceInfo>(tavi));
        // Both location constructors are given address and port in network byte order, hence the
        // swaps; the fromHostOrder calls in later tests take plain values.
        const orva20_sdk::LanLocation lanAt(qToBigEndian<quint32>(0xC0A80114u),
                                            qToBigEndian<quint16>(8200));
        emit list->deviceAttached(
            std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(lanAt)));
        emit list->deviceAttached(std::make_shared<GenericDeviceInfo>(
            orva20_sdk::DeviceInfo(orva20_sdk::UsbLocation(1, 5))));
        QCoreApplication::processEvents();
    }

    void cleanupTestCase() { delete window; }

    void plainScan() {
        emit list->laserScanReceived(makeRoomScan(2304));
        const QImage image = shoot(QStringLiteral("main_window_scan.png"));
        QCOMPARE(image.size(), QSize(1280, 800));
        // One sampled pixel of exactly 0x0000FF is enough; a blended shade does not count.
        QVERIFY(coloursIn(image).contains(QColor(Qt::blue).rgb() & 0xFFFFFF));
    }

    void intensityColouringAndTrackedPoint() {
        // Nothing in this class clears these two boxes again, so later pictures are taken with
        // them checked.
        window->findChild<QCheckBox *>(QStringLiteral("renderIntensityCheckBox"))->setChecked(true);
        window->findChild<QCheckBox *>(QStringLiteral("trackMouseCheckBox"))->setChecked(true);
        // The pointer rests on the pillar, 6.2 m away a little below the sensor's x axis.
        const QPoint pos = view->mapFromScene(600.0, 150.0);
        QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // A scroll area gets its mouse events on the viewport. sendEvent returns after delivery,
        // so the pointer position is known before the scan below arrives.
        QApplication::sendEvent(view->viewport(), &move);
        const auto scan = makeRoomScan(2304);
        emit list->laserScanReceived(scan);

        const QImage image = shoot(QStringLiteral("main_window_intensity_tracked.png"));
        const QSet<QRgb> colours = coloursIn(image);
        QVERIFY(colours.contains(QColor(Qt::red).rgb() & 0xFFFFFF));
        int rampColours = 0;
        // Tries 32 intensities, 0, 8 and so on to 248, and counts those whose exact colour is in
        // the picture. Two intensities that share a colour count twice.
        for (int v = 0; v < 256; v += 8)
            rampColours +=
                colours.contains(intensityColor(static_cast<uint8_t>(v)).rgb() & 0xFFFFFF);
        QVERIFY2(rampColours >= 4, qPrintable(QString::number(rampColours)));
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("trackedPointPositionLabel"))->text() !=
                QStringLiteral("--"));
    }

    // The pointer rests on a row whose scanner refused the connection: its tooltip, as the
    // operator sees it, drawn into the window's picture (a tooltip is a window of its own).
    void rowToolTip() {
        asio::io_context io;
        asio::ip::tcp::acceptor closed(
            io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        // Binding to port 0 let the system choose a free port. It must be read before close(),
        // since a closed acceptor has no local endpoint; afterwards nothing listens there and a
        // connection is refused.
        const quint16 port = closed.local_endpoint().port();
        closed.close();
        const auto loopback = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, port);
        tavi_sdk::DeviceInfo tavi("TAVI Simulator", &loopback);
        tavi.properties()["model"] = "TAVI-S1";
        emit list->deviceAttached(std::make_shared<GenericDeviceInfo>(tavi));
        QCoreApplication::processEvents();
        QPushButton *row = nullptr;
        for (auto *item : list->findChildren<DeviceListViewItem *>()) {
            // The list also holds orva20 rows, so taviInfo() is tested before its name is read.
            if (item->deviceInfo().taviInfo() &&
                item->deviceInfo().taviInfo()->name() == std::string("TAVI Simulator")) {
                row = item->findChild<QPushButton *>(QStringLiteral("deviceItemButton"));
            }
        }
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);  // connection refused on loopback
        // The attempt ends through the event loop, which this macro keeps running while it polls.
        // No row may be active afterwards.
        QTRY_COMPARE(list->connectingItem(), static_cast<DeviceListViewItem *>(nullptr));
        QCOMPARE(list->activeItem(), nullptr);

        const QPoint at(row->width() / 3, row->height() / 2);
        QHelpEvent hover(QEvent::ToolTip, at, row->mapToGlobal(at));
        QApplication::sendEvent(row, &hover);
        QWidget *tip = nullptr;
        // The assignment inside the condition runs on each poll, so tip holds the widget found by
        // the last one.
        QTRY_VERIFY((tip = visibleToolTip()) != nullptr);
        QImage image = window->grab().toImage();
        {
            // The inner block ends the painter before the image is saved. The tooltip's top left
            // corner goes through screen coordinates into the window's own, which are those of the
            // picture.
            QPainter painter(&image);
            painter.drawPixmap(window->mapFromGlobal(tip->mapToGlobal(QPoint())), tip->grab());
        }
        const QString path = artifactPath(QStringLiteral("main_window_row_tooltip.png"));
        QVERIFY2(image.save(path), qPrintable(path));
        QVERIFY(row->toolTip().startsWith(QStringLiteral("Family: TAVI\nModel: TAVI-S1")));
        QVERIFY(row->toolTip().endsWith(QStringLiteral(" cannot stream: connection refused")));
    }

    // Forty rows and more: rows keep their height, the list scrolls inside the window, and the
    // row that starts streaming is scrolled into view.
    void manyRowsScrollToTheStreamingOne() {
        // A plant's network: 299 older-family scanners and a streaming newer-family one.
        for (quint32 host = 1; host <= 299; ++host) {
            // The sum is made before the byte swap so that it carries properly: host 256 gives
            // 0x0A000200, and all 299 addresses differ.
            const orva20_sdk::LanLocation at(qToBigEndian<quint32>(0x0A000100u + host),
                                             qToBigEndian<quint16>(2368));
            emit list->deviceAttached(
                std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(at)));
        }
        tavi_sim::SimOptions options;
        // With port 0 the number is not known beforehand, so the location below asks
        // simulator.port() after start().
        options.port = 0;
        options.bootloaderPort = 0;
        options.scanFrequency = 20;
        options.pointsPerBlock = 96;
        tavi_sim::Simulator simulator(options);
        simulator.start();
        const auto loopback =
            tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, simulator.port());
        tavi_sdk::DeviceInfo tavi("zz last", &loopback);
        tavi.properties()["model"] = "TAVI-ZZ";  // sorts last
        emit list->deviceAttached(std::make_shared<GenericDeviceInfo>(tavi));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        const QList<DeviceListViewItem *> rows = list->findChildren<DeviceListViewItem *>();
        // 299 plus the streaming one; rows left by initTestCase and earlier tests come on top,
        // hence a lower bound.
        QVERIFY(rows.size() >= 300);
        int lowest = rows.first()->height();
        for (DeviceListViewItem *row : rows)
            lowest = std::min(lowest, row->height());
        qInfo("%d rows, the lowest %d px high", static_cast<int>(rows.size()), lowest);
        QCOMPARE(lowest, 30);

        auto *area = view->findChild<QScrollArea *>(QStringLiteral("deviceListScrollArea"));
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        // The list and its scroll bar stay inside the window.
        QVERIFY(area->geometry().bottom() < view->height());

        DeviceListViewItem *last = nullptr;
        for (DeviceListViewItem *row : rows) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            if (row->deviceInfo().displayName().rfind("TAVI-ZZ", 0) == 0)
                last = row;
        }
        QVERIFY(last);
        // Back to the top, so that the last row starts out of sight and the check below proves
        // that the list scrolled. The click is sent to the button itself and does not need it in
        // view.
        bar->setValue(0);
        QTest::mouseClick(last->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), last, 15000);
        QCoreApplication::processEvents();
        // The row's rectangle in viewport coordinates. It must fit whole: in a viewport 300 px
        // high, a 30 px row at y 280 would fail.
        const QRect inViewport(last->mapTo(area->viewport(), QPoint()), last->size());
        QVERIFY2(area->viewport()->rect().contains(inViewport),
                 qPrintable(QStringLiteral("row at %1, %2").arg(inViewport.y()).arg(bar->value())));

        bar->setValue(bar->maximum());
        const QImage image = shoot(QStringLiteral("main_window_many_rows.png"));
        QCOMPARE(image.size(), QSize(1280, 800));

        // The stream stops before the simulator goes.
        QTest::mouseClick(last->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton);
        QCOMPARE(list->activeItem(), nullptr);
    }

private:
    static QWidget *visibleToolTip() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // QTipLabel is a private Qt class, so it can only be recognised by name; a hidden one
            // may linger, hence the visibility test.
            if (w->inherits("QTipLabel") && w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
};

// Creates the QApplication and runs the private slots; visibleToolTip sits in a plain private
// section so that it is not taken for a test.
QTEST_MAIN(MainWindowScreenshotTest)
#include "MainWindowScreenshotTest.moc"

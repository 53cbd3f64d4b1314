#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "ScanViewProbe.h"
#include "app/AlignmentPanel.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/RobotView.h"
#include "core/GenericDeviceInfo.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "resources/QuillonResources.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tests/core/SimulatorPorts.h"
#include "tools/orva20_sim/Simulator.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWaitMs = 30000;

std::unique_ptr<tavi_sim::Simulator> taviAt(const robot::Pose *roomPose,
                                            const char *serial = "SIM-000001") {
    tavi_sim::SimOptions options;
    options.serial = serial;
    options.port = 0;
    options.bootloaderPort = 0;
    options.scanFrequency = 30;
    options.pointsPerBlock = 288;  // 2304 samples a scan
    if (roomPose)
        options.roomPose = *roomPose;
    auto sim = std::make_unique<tavi_sim::Simulator>(options);
    sim->start();
    return sim;
}

robot::Pose pose(double x, double y, double rollDeg, double yawDeg) {
    robot::Pose p;
    p.x = x;
    p.y = y;
    p.roll = rollDeg * kPi / 180;
    p.yaw = yawDeg * kPi / 180;
    return p;
}

// The room the simulators share (tools/sim_host/RobotRoom.h), in metres: how far a point is
// from the nearest surface.
double distanceToRoom(double x, double y) {
    const auto segment = [x, y](double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay;
        double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = std::max(0.0, std::min(1.0, t));
        return std::hypot(x - ax - t * dx, y - ay - t * dy);
    };
    const auto box = [&segment](double x0, double x1, double y0, double y1) {
        return std::min({segment(x0, y0, x1, y0), segment(x1, y0, x1, y1), segment(x1, y1, x0, y1),
                         segment(x0, y1, x0, y0)});
    };
    return std::min({box(-4, 6, -3, 4), std::abs(std::hypot(x - 2.5, y - 1.5) - 0.3),
                     box(-3.5, -2.5, 2.5, 3.5), box(-0.3, 0.3, -0.2, 0.2)});
}

// Inside the isolated namespace that the ctest entry app_robot_view_netns makes
// (scripts/netns-run), where a simulated ORVA-20 may answer on the product's fixed ports.
bool insideNamespace() {
    return !qEnvironmentVariableIsEmpty("QUILLON_ROBOT_VIEW_NETNS") &&
           QNetworkInterface::interfaceFromName(QStringLiteral("q0")).isValid();
}

QColor faint(const QColor &colour) {
    const QColor background(0xFC, 0xFC, 0xFC);
    const auto mix = [](int c, int b) { return (c + 4 * b) / 5; };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                  mix(colour.blue(), background.blue()));
}

}  // namespace

// The scan view with several scanners at once: rows added with Ctrl+click beside the one that
// streams, and a robot opened from a publish config file, against simulators on loopback.
class RobotViewTest : public QObject {
    Q_OBJECT

private:
    MainWindow *window = nullptr;
    LaserScanView *view = nullptr;
    DeviceListView *list = nullptr;

    DeviceListViewItem *addRow(const char *model, uint16_t port) {
        const auto at = tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, port);
        tavi_sdk::DeviceInfo info(model, &at);
        info.properties()["model"] = model;
        emit list->deviceAttached(std::make_shared<GenericDeviceInfo>(info));
        QCoreApplication::processEvents();
        for (auto *item : list->findChildren<DeviceListViewItem *>()) {
            if (item->displayName().rfind(model, 0) == 0)
                return item;
        }
        return nullptr;
    }

    static void click(DeviceListViewItem *row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("deviceItemButton")),
                          Qt::LeftButton, modifiers);
    }

    void newWindow() {
        delete window;
        window = new MainWindow(nullptr, quietDiscovery());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        view = window->findChild<LaserScanView *>(QStringLiteral("graphicsView"));
        list = window->findChild<DeviceListView *>(QStringLiteral("widget"));
        QVERIFY(view && list);
        view->resetView();  // the view fits itself on the program's first window only
    }

    // Waits until every scanner of the view has drawn returns.
    bool allDrawn() {
        for (const QString &name : view->robot()->scannerNames()) {
            if (!QTest::qWaitFor([&] { return view->robot()->pointCount(name) > 0; }, kWaitMs))
                return false;
        }
        return true;
    }

    // Pixels of `colour` in the viewport within `metres` of the line x = `wallX`.
    int pixelsNearX(const QImage &image, const QColor &colour, double wallX, double metres) {
        const QPoint at = view->viewport()->mapTo(window, QPoint());
        int n = 0;
        for (int y = 0; y < view->viewport()->height(); ++y) {
            for (int x = 0; x < view->viewport()->width(); ++x) {
                if (image.pixel(at + QPoint(x, y)) == colour.rgb() &&
                    std::abs(view->mapToScene(QPoint(x, y)).x() / 100 - wallX) < metres)
                    ++n;
            }
        }
        return n;
    }

    QImage shoot(const QString &name) { return shootWindow(window, name); }

    // Opens a robot file of that text in the view; what is wrong with it is logged.
    bool openRobotText(const char *yaml) {
        const QString path = files.filePath(QStringLiteral("robot.yaml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(yaml);
        file.close();
        QString error;
        const bool opened = view->robot()->openRobot(path, error);
        if (!opened)
            qWarning("%s", qPrintable(error));
        return opened;
    }
    QTemporaryDir files;

private slots:
    void initTestCase() { initQuillonResources(); }
    void init() { newWindow(); }
    void cleanupTestCase() { delete window; }

    // Ctrl+click adds a row's scanner beside the one streaming, in its own colour shown in its
    // row; a plain click still streams one row only and switches over to another.
    void controlClickAddsPlainClickSwitches() {
        const auto a = taviAt(nullptr), b = taviAt(nullptr), c = taviAt(nullptr);
        DeviceListViewItem *rowA = addRow("TAVI-A", a->port());
        DeviceListViewItem *rowB = addRow("TAVI-B", b->port());
        DeviceListViewItem *rowC = addRow("TAVI-C", c->port());
        QVERIFY(rowA && rowB && rowC);

        click(rowA);
        QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), rowA, kWaitMs);
        click(rowB);  // switches over
        QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), rowB, kWaitMs);
        QVERIFY(!rowA->isStreaming());

        click(rowA, Qt::ControlModifier);
        click(rowC, Qt::ControlModifier);
        RobotView *robot = view->robot();
        QCOMPARE(robot->scannerNames().size(), 2);
        QVERIFY(allDrawn());
        QCOMPARE(list->activeItem(), rowB);  // the plain stream goes on beside them
        QVERIFY(rowB->isStreaming());
        QVERIFY(rowA->viewColour().isValid() && rowC->viewColour().isValid());
        QVERIFY(rowA->viewColour() != rowC->viewColour());
        QVERIFY(rowB->viewColour() != rowA->viewColour());
        QCOMPARE(robot->colour(QString::fromStdString(rowA->displayName())), rowA->viewColour());
        QVERIFY(rowA->findChild<QLabel *>(QStringLiteral("viewColourLabel"))->isVisible());

        // A plain click on an added row: it leaves the view and streams alone, as before.
        click(rowA);
        QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), rowA, kWaitMs);
        QVERIFY(!rowB->isStreaming());
        QCOMPARE(robot->scannerNames(), QStringList{QString::fromStdString(rowC->displayName())});
        QVERIFY(!rowA->viewColour().isValid());
        QVERIFY(!rowA->findChild<QLabel *>(QStringLiteral("viewColourLabel"))->isVisible());

        // Ctrl+click on the streaming row hands it over to the view; again takes it out.
        click(rowA, Qt::ControlModifier);
        QCOMPARE(list->activeItem(), nullptr);
        QCOMPARE(robot->scannerNames().size(), 2);
        click(rowC, Qt::ControlModifier);
        QCOMPARE(robot->scannerNames(), QStringList{QString::fromStdString(rowA->displayName())});
    }

    // Ctrl+click on the row showing a robot file's scanner chooses that scanner and keeps it
    // (the file holds it), also once the row has been linked to it; it is not streamed twice.
    void controlClickOnRobotScannerRowKeepsIt() {
        const auto sim = taviAt(nullptr);
        QVERIFY(openRobotText(QStringLiteral("scanners:\n  - match: tavi://127.0.0.1:%1\n"
                                             "    frame_id: front_laser\n")
                                  .arg(sim->port())
                                  .toUtf8()
                                  .constData()));
        RobotView *robot = view->robot();
        const QString name = QStringLiteral("front_laser");
        QStringList clicked;
        connect(robot, &RobotView::scannerClicked, this, [&](const QString &n) { clicked << n; });
        DeviceListViewItem *row = addRow("TAVI-FRONT", sim->port());
        QVERIFY(row);
        QTRY_COMPARE_WITH_TIMEOUT(row->viewColour(), robot->colour(name), kWaitMs);
        QVERIFY(allDrawn());
        for (int i = 0; i < 2; ++i) {
            click(row, Qt::ControlModifier);
            QCOMPARE(robot->scannerNames(), QStringList{name});
        }
        QCOMPARE(clicked, (QStringList{name, name}));
        QCOMPARE(row->viewColour(), robot->colour(name));
        const quint64 before = robot->framesDrawn(name);
        QTRY_VERIFY_WITH_TIMEOUT(robot->framesDrawn(name) > before + 3, kWaitMs);
    }

    // A Ctrl+clicked scanner whose row goes (detached) and comes back is the same scanner:
    // its row shows it again, and a Ctrl+click or a plain click on it takes it out, never adds
    // it a second time.
    void controlClickedRowComesBack() {
        const auto sim = taviAt(nullptr);
        RobotView *robot = view->robot();
        for (const auto modifiers : {Qt::ControlModifier, Qt::NoModifier}) {
            QPointer<DeviceListViewItem> row = addRow("TAVI-BACK", sim->port());
            QVERIFY(row);
            click(row, Qt::ControlModifier);
            QCOMPARE(robot->scannerNames().size(), 1);
            const QString name = robot->scannerNames().front();
            const std::shared_ptr<GenericDeviceInfo> info =
                std::make_shared<GenericDeviceInfo>(row->deviceInfo());
            emit list->deviceDetached(info);
            QTRY_VERIFY_WITH_TIMEOUT(row.isNull(), kWaitMs);
            QCOMPARE(robot->scannerNames(), QStringList{name});

            row = addRow("TAVI-BACK", sim->port());
            QVERIFY(row);
            QTRY_COMPARE_WITH_TIMEOUT(row->viewColour(), robot->colour(name), kWaitMs);
            click(row, modifiers);
            QVERIFY(robot->scannerNames().isEmpty());
            QVERIFY(!row->viewColour().isValid());
            if (modifiers == Qt::NoModifier)  // it streams on its own now
                QTRY_COMPARE_WITH_TIMEOUT(list->activeItem(), row.data(), kWaitMs);
            emit list->deviceDetached(std::make_shared<GenericDeviceInfo>(row->deviceInfo()));
            QTRY_VERIFY_WITH_TIMEOUT(row.isNull(), kWaitMs);
        }
    }

    // An ORVA-20 on the LAN listens for its scans on a fixed data port that one stream at a
    // time can have. A plain click on a Ctrl+clicked row streams it alone: the row waits
    // until the view's stream, stopped beside the GUI thread, has let go of the port. A port
    // that another program holds still fails the row.
    void legacyRowTakesOverFromTheView() {
        if (!insideNamespace())
            QSKIP("needs the isolated namespace of app_robot_view_netns");
        orva20_sim::SimulatorConfig config;  // the product's command and data ports
        config.bindAddress = "127.0.0.1";
        config.peerAddress = "127.0.0.1";
        config.scanRate = 20.0;
        orva20_sim::Simulator sim(config);
        sim.start();
        emit list->deviceAttached(
            std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(orva20_sdk::LanLocation(
                qToBigEndian<quint32>(0x7F000001u), qToBigEndian(config.dataPort)))));
        QCoreApplication::processEvents();
        DeviceListViewItem *row = nullptr;
        for (auto *item : list->findChildren<DeviceListViewItem *>()) {
            if (item->deviceInfo().family() == DeviceFamily::Legacy)
                row = item;
        }
        QVERIFY(row);

        click(row, Qt::ControlModifier);
        QCOMPARE(view->robot()->scannerNames().size(), 1);
        QVERIFY(allDrawn());
        // Scans stop coming: the view's stream waits out a whole read with the port held.
        orva20_sim::SimulatorFaults stalled;
        stalled.stallStream = true;
        sim.setFaults(stalled);
        click(row);
        QTRY_VERIFY_WITH_TIMEOUT(list->connectingItem() == nullptr, kWaitMs);
        QVERIFY2(list->activeItem() == row, qPrintable(row->lastFailure()));
        QVERIFY(view->robot()->scannerNames().isEmpty());
        sim.setFaults(orva20_sim::SimulatorFaults());
        QTRY_VERIFY_WITH_TIMEOUT(row->healthSnapshot().scansComplete >= 2, kWaitMs);
        QVERIFY(row->lastFailure().isEmpty());

        click(row);  // stops
        QCOMPARE(list->activeItem(), nullptr);
        asio::io_context io;
        asio::ip::udp::socket foreign(
            io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), config.dataPort));
        click(row);
        QTRY_VERIFY_WITH_TIMEOUT(list->connectingItem() == nullptr, kWaitMs);
        QCOMPARE(list->activeItem(), nullptr);
        QCOMPARE(row->lastFailure(),
                 QStringLiteral("cannot stream: data port in use or access refused"));
    }

    // Three simulated scanners of both families, mounted on one robot in one room, drawn from
    // a publish config file: the room's walls come out where they are, whatever each
    // scanner's pose (one is mounted upside down); the robot's body, which the footprint
    // filter drops, is drawn faint; a stalled scanner is marked while the others go on.
    void robotFileDrawsTheRoom() {
        const robot::Pose frontPose = pose(0.4, 0.3, 0, 45);
        const robot::Pose rearPose = pose(-0.4, -0.3, 0, -135);
        const robot::Pose sidePose = pose(0.0, -0.3, 180, -90);
        const auto front = taviAt(&frontPose);
        const auto rear = taviAt(&rearPose);
        orva20_sim::SimulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.commandPort = 0;
        config.peerAddress = "127.0.0.1";
        config.dataPort = freeUdpPort();
        config.scanRate = 20.0;
        config.roomPose = sidePose;
        orva20_sim::Simulator side(config);
        side.start();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("robot.yaml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString filters = QStringLiteral(
            "    filters:\n"
            "      - range: {min: 0.02, max: 25}\n"
            "      - box: {min_x: -0.35, max_x: 0.35, min_y: -0.25, max_y: 0.25}\n");
        file.write(QStringLiteral("# the robot\nscanners:\n"
                                  "  - match: tavi://127.0.0.1:%1\n"
                                  "    frame_id: front_laser\n"
                                  "    pose: {x: 0.4, y: 0.3, yaw: 45}\n%4"
                                  "  - match: tavi://127.0.0.1:%2\n"
                                  "    frame_id: rear_laser\n"
                                  "    pose: {x: -0.4, y: -0.3, yaw: -135}\n%4"
                                  "  - match: orva20://127.0.0.1:%3\n"
                                  "    frame_id: side_laser\n"
                                  "    pose: {x: 0.0, y: -0.3, roll: 180, yaw: -90}\n%4")
                       .arg(front->port())
                       .arg(rear->port())
                       .arg(side.commandPort())
                       .arg(filters)
                       .toUtf8());
        file.close();

        RobotView *robot = view->robot();
        QString error;
        QVERIFY2(robot->openRobot(path, error), qPrintable(error));
        QCOMPARE(robot->scannerNames(),
                 (QStringList{QStringLiteral("front_laser"), QStringLiteral("rear_laser"),
                              QStringLiteral("side_laser")}));
        QVERIFY(allDrawn());
        for (const QString &name : robot->scannerNames())
            QTRY_COMPARE_WITH_TIMEOUT(robot->trouble(name), QString(), kWaitMs);

        const QImage image = shoot(QStringLiteral("robot_three_scanners.png"));
        const QPoint viewportAt = view->viewport()->mapTo(window, QPoint());
        // Every pixel in a scanner's colour lies on the room's surfaces, and together they
        // draw all four walls.
        int walls[4] = {0, 0, 0, 0};
        int faintOnBody = 0;
        std::map<QString, int> drawnBefore;
        for (const QString &name : robot->scannerNames()) {
            const QRgb kept = robot->colour(name).rgb();
            const QRgb dropped = faint(robot->colour(name)).rgb();
            int on = 0, off = 0, body = 0;
            for (int y = 0; y < view->viewport()->height(); ++y) {
                for (int x = 0; x < view->viewport()->width(); ++x) {
                    const QRgb pixel = image.pixel(viewportAt + QPoint(x, y));
                    if (pixel != kept && pixel != dropped)
                        continue;
                    const QPointF scene = view->mapToScene(QPoint(x, y));
                    const double mx = scene.x() / 100, my = -scene.y() / 100;
                    if (pixel == dropped) {
                        body += std::abs(mx) < 0.45 && std::abs(my) < 0.35;
                        continue;
                    }
                    // A pixel is about 2.5 cm here, a marker 4 cm.
                    (distanceToRoom(mx, my) < 0.1 ? on : off)++;
                    walls[0] += std::abs(mx + 4) < 0.1;
                    walls[1] += std::abs(mx - 6) < 0.1;
                    walls[2] += std::abs(my + 3) < 0.1;
                    walls[3] += std::abs(my - 4) < 0.1;
                }
            }
            qInfo("%s: %d pixels on the room, %d off; %d faint on the robot's body",
                  qPrintable(name), on, off, body);
            QVERIFY2(on > 300 && off < on / 50, qPrintable(name));
            drawnBefore[name] = on + off;
            faintOnBody += body;
        }
        QVERIFY(faintOnBody > 0);
        qInfo("walls x = -4, x = 6, y = -3, y = 4: %d %d %d %d pixels", walls[0], walls[1],
              walls[2], walls[3]);
        for (int wall : walls)
            QVERIFY(wall > 100);

        // Closer, around the robot: the footprint and the body's returns it drops, faint.
        view->scale(5.0, 5.0);
        view->centerOn(0.0, 0.0);
        shoot(QStringLiteral("robot_filters_close.png"));
        view->resetView();

        // Chosen for alignment in the window's panel: the view highlights it.
        auto *alignment = window->findChild<AlignmentPanel *>();
        QVERIFY(alignment);
        alignment->select(QStringLiteral("front_laser"));
        QCOMPARE(robot->selectedScanner(), QStringLiteral("front_laser"));
        shoot(QStringLiteral("robot_front_selected.png"));

        // The front scanner stalls: it is marked, in the view and in the row showing it, while
        // the other two keep drawing.
        DeviceListViewItem *frontRow = addRow("TAVI-FRONT", front->port());
        QVERIFY(frontRow);
        QTRY_VERIFY_WITH_TIMEOUT(frontRow->viewColour() == robot->colour("front_laser"), kWaitMs);
        front->command("stall on");
        QTRY_VERIFY_WITH_TIMEOUT(robot->trouble("front_laser").contains(QStringLiteral("stall")),
                                 kWaitMs);
        const auto *note = frontRow->findChild<QLabel *>(QStringLiteral("viewTroubleLabel"));
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisible() && note->text().contains("stall"), kWaitMs);
        const quint64 rearBefore = robot->framesDrawn("rear_laser");
        const quint64 sideBefore = robot->framesDrawn("side_laser");
        QTRY_VERIFY_WITH_TIMEOUT(robot->framesDrawn("rear_laser") > rearBefore + 10 &&
                                     robot->framesDrawn("side_laser") > sideBefore + 10,
                                 kWaitMs);
        QCOMPARE(robot->trouble("rear_laser"), QString());
        QCOMPARE(robot->trouble("side_laser"), QString());
        // The stalled scanner's faded walls lie under the live ones, where they overlap.
        const QImage stalledImage = shoot(QStringLiteral("robot_front_stalled.png"));
        for (const QString &name : {QStringLiteral("rear_laser"), QStringLiteral("side_laser")}) {
            const QRgb kept = robot->colour(name).rgb();
            int drawn = 0;
            for (int y = 0; y < view->viewport()->height(); ++y) {
                for (int x = 0; x < view->viewport()->width(); ++x) {
                    drawn += stalledImage.pixel(viewportAt + QPoint(x, y)) == kept;
                }
            }
            qInfo("%s while front_laser stalls: %d pixels (%d before)", qPrintable(name), drawn,
                  drawnBefore[name]);
            QVERIFY2(drawn > drawnBefore[name] * 3 / 4, qPrintable(name));
        }
        front->command("stall off");
        QTRY_COMPARE_WITH_TIMEOUT(robot->trouble("front_laser"), QString(), kWaitMs);
    }

    // For aligning by eye: a drag of a scanner's points proposes a pose (moved, or turned about
    // the scanner's origin with Ctrl) without turning the view, and a pose set is drawn at once,
    // without waiting for a scan.
    void dragProposesAndSetPoseMovesAtOnce() {
        const robot::Pose mount = pose(0.4, 0.3, 0, 45);
        const auto sim = taviAt(&mount);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("robot.yaml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("scanners:\n  - match: tavi://127.0.0.1:%1\n"
                                  "    frame_id: front_laser\n"
                                  "    pose: {x: 0.4, y: 0.3, yaw: 45}\n")
                       .arg(sim->port())
                       .toUtf8());
        file.close();
        RobotView *robot = view->robot();
        QString error;
        QVERIFY2(robot->openRobot(path, error), qPrintable(error));
        QCOMPARE(robot->fileIndex(QStringLiteral("front_laser")), 0);
        QVERIFY(allDrawn());
        const QString name = QStringLiteral("front_laser");

        QStringList clicked, finished;
        std::vector<robot::Pose> dragged;
        connect(robot, &RobotView::scannerClicked, this, [&](const QString &n) { clicked << n; });
        connect(robot, &RobotView::scannerDragged, this,
                [&](const QString &n, const robot::Pose &p) {
                    QCOMPARE(n, name);
                    dragged.push_back(p);
                });
        connect(robot, &RobotView::scannerDragFinished, this,
                [&](const QString &n) { finished << n; });
        const QTransform before = view->transform();
        // On the wall at x = 6 m, dragged 40 pixels to the right.
        const QPoint from = view->mapFromScene(600.0, 0.0);
        const QPoint to = from + QPoint(40, 0);
        probe::mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        probe::move(view, to, Qt::LeftButton);
        probe::mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(clicked, QStringList{name});
        QCOMPARE(dragged.size(), size_t(1));
        QCOMPARE(finished, QStringList{name});
        QCOMPARE(view->transform(), before);  // the view did not turn
        const robot::Pose moved = dragged.back();
        const double dx = (view->mapToScene(to).x() - view->mapToScene(from).x()) / 100;
        QVERIFY(std::abs(moved.x - (0.4 + dx)) < 1e-9);
        QVERIFY(std::abs(moved.y - 0.3) < 1e-9);
        QVERIFY(std::abs(moved.yaw - kPi / 4) < 1e-9);

        // Whoever listens may have taken the proposal (the window's alignment does): the next
        // drag starts from the mounting pose again.
        robot->setPose(name, mount);
        // With Ctrl, a turn of 20 degrees counterclockwise about the scanner's origin.
        const QPointF origin(40.0, -30.0);
        const QPointF a = view->mapToScene(from) - origin;
        const double turn = 20 * kPi / 180;
        const QPointF b(a.x() * std::cos(turn) + a.y() * std::sin(turn),
                        -a.x() * std::sin(turn) + a.y() * std::cos(turn));
        const QPoint end = view->mapFromScene(origin + b);
        probe::mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton,
                     Qt::ControlModifier);
        probe::move(view, end, Qt::LeftButton, Qt::ControlModifier);
        probe::mouse(view, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        const robot::Pose turned = dragged.back();
        QVERIFY2(std::abs(turned.yaw - (kPi / 4 + turn)) < 0.5 * kPi / 180,
                 qPrintable(QString::number(turned.yaw * 180 / kPi)));
        QCOMPARE(turned.x, 0.4);

        // The scanner sends nothing more; its pose moved by a metre is drawn at once.
        sim->command("stall on");
        robot->setPose(name, mount);
        robot->selectScanner(name);
        const QColor colour = robot->colour(name);
        const int atSix =
            pixelsNearX(shoot(QStringLiteral("robot_before_move.png")), colour, 6.0, 0.1);
        robot::Pose shifted = robot->pose(name);
        shifted.x += 1.0;
        robot->setPose(name, shifted);
        QCOMPARE(robot->pose(name).x, 1.4);
        const QImage after = shoot(QStringLiteral("robot_moved_selected.png"));
        qInfo("wall pixels at x = 6 m before: %d; after, at 6 m %d and at 7 m %d", atSix,
              pixelsNearX(after, colour, 6.0, 0.1), pixelsNearX(after, colour, 7.0, 0.1));
        QVERIFY(atSix > 50);
        QVERIFY(pixelsNearX(after, colour, 7.0, 0.1) > atSix / 2);
        QVERIFY(pixelsNearX(after, colour, 6.0, 0.1) < atSix / 5);
    }

    // A scanner the file names as discovery does (its DNS-SD instance name) is drawn once a
    // row shows it, through its address; until then it says that it waits.
    void namedScannerStreamsOnceListed() {
        const auto sim = taviAt(nullptr);
        QVERIFY(
            openRobotText("scanners:\n  - match: TAVI-NAMED\n    frame_id: named_laser\n"
                          "    pose: {x: 1.0, yaw: 90}\n"));
        RobotView *robot = view->robot();
        const QString name = QStringLiteral("named_laser");
        QCOMPARE(robot->scannerNames(), QStringList{name});
        QVERIFY(robot->trouble(name).contains(QStringLiteral("TAVI-NAMED")));
        DeviceListViewItem *row = addRow("TAVI-NAMED", sim->port());
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(robot->pointCount(name) > 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(robot->trouble(name), QString(), kWaitMs);
        QCOMPARE(row->viewColour(), robot->colour(name));
        QVERIFY(!row->isStreaming());  // the view streams it, not the row
    }

    // A scanner the file names by serial number is found among the listed ones, each asked
    // for its own, and drawn at its pose; another device reporting that serial number while it
    // streams is said and not drawn; once the first stops answering, the scanner is followed
    // to the other address.
    void serialScannerFoundAmongListed() {
        const robot::Pose mount = pose(1.0, 0.0, 0, 90);
        const auto other = taviAt(&mount, "SIM-OTHER");
        auto wanted = taviAt(&mount, "SIM-WANTED");
        const auto twin = taviAt(&mount, "SIM-WANTED");
        RobotView *robot = view->robot();
        QStringList said;
        connect(robot, &RobotView::message, this,
                [&said](QtMsgType, const QString &text) { said << text; });
        QVERIFY(
            openRobotText("scanners:\n  - match: SIM-WANTED\n    frame_id: serial_laser\n"
                          "    pose: {x: 1.0, yaw: 90}\n"));
        const QString name = QStringLiteral("serial_laser");
        QVERIFY(robot->trouble(name).contains(QStringLiteral("SIM-WANTED")));
        DeviceListViewItem *otherRow = addRow("TAVI-OTHER", other->port());
        DeviceListViewItem *wantedRow = addRow("TAVI-WANTED", wanted->port());
        QVERIFY(otherRow && wantedRow);
        QTRY_VERIFY_WITH_TIMEOUT(robot->pointCount(name) > 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(robot->trouble(name), QString(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(wantedRow->viewColour(), robot->colour(name), kWaitMs);
        QVERIFY(!otherRow->viewColour().isValid());
        const QColor colour = robot->colour(name);
        // Seen from (1, 0) facing +y, the wall at x = 6 is on the scanner's right.
        QTRY_VERIFY_WITH_TIMEOUT(
            pixelsNearX(shoot(QStringLiteral("serial")), colour, 6.0, 0.1) > 50, kWaitMs);

        DeviceListViewItem *twinRow = addRow("TAVI-TWIN", twin->port());
        QVERIFY(twinRow);
        const QString twinAddress = QStringLiteral("tavi://127.0.0.1:%1").arg(twin->port());
        const auto saidTwice = [&] {
            for (const QString &line : said) {
                if (line.contains(twinAddress) && line.contains(QStringLiteral("also reports")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(saidTwice(), kWaitMs);
        QCOMPARE(robot->scannerNames(), QStringList{name});
        QCOMPARE(wantedRow->viewColour(), colour);
        QVERIFY(!twinRow->viewColour().isValid());

        wanted.reset();  // gone from its address: the twin is the scanner now
        QTRY_COMPARE_WITH_TIMEOUT(twinRow->viewColour(), colour, kWaitMs);
        QVERIFY(!wantedRow->viewColour().isValid());
        const quint64 before = robot->framesDrawn(name);
        QTRY_VERIFY_WITH_TIMEOUT(robot->framesDrawn(name) > before + 3, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(robot->trouble(name), QString(), kWaitMs);
        QCOMPARE(robot->pose(name).x, 1.0);
    }

    // A listed scanner that cannot be asked for its serial number yet (still booting) is asked
    // again, and drawn once it answers.
    void serialAskedAgainUntilAnswered() {
        // Until it streams, the scanner's port takes a connection and drops it at once.
        auto booting = std::make_unique<QTcpServer>();
        QVERIFY(booting->listen(QHostAddress::LocalHost));
        const uint16_t port = booting->serverPort();
        int dropped = 0;
        connect(booting.get(), &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = booting->nextPendingConnection()) {
                socket->abort();
                socket->deleteLater();
                ++dropped;
            }
        });
        DeviceListViewItem *row = addRow("TAVI-LATE", port);
        QVERIFY(row);
        QVERIFY(openRobotText("scanners:\n  - match: SIM-LATE\n    frame_id: late_laser\n"));
        const QString name = QStringLiteral("late_laser");
        QTRY_VERIFY_WITH_TIMEOUT(dropped > 0, kWaitMs);
        booting.reset();
        tavi_sim::SimOptions options;
        options.port = port;
        options.bootloaderPort = 0;
        options.serial = "SIM-LATE";
        tavi_sim::Simulator sim(options);
        sim.start();
        QTRY_VERIFY_WITH_TIMEOUT(view->robot()->pointCount(name) > 0, kWaitMs);
        QCOMPARE(row->viewColour(), view->robot()->colour(name));
    }

    // A file the publish command refuses is refused here too, with its line.
    void refusedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.yaml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("scanners:\n  - match: tavi://127.0.0.1:1\n    pose: {x: 1, yawn: 3}\n");
        file.close();
        QString error;
        QVERIFY(!view->robot()->openRobot(path, error));
        QVERIFY2(error.startsWith(path + QStringLiteral(":3: unknown key \"yawn\"")),
                 qPrintable(error));
        QVERIFY(view->robot()->scannerNames().isEmpty());
    }
};

QTEST_MAIN(RobotViewTest)
#include "RobotViewTest.moc"

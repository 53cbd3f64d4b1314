#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "ScanViewProbe.h"
#include "app/AlignmentPanel.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/RobotView.h"
#include "resources/QuillonResources.h"
#include "tests/core/robot/PlanarPose.h"
#include "tools/sim_host/RobotRoom.h"
#include "tools/tavi_sim/Simulator.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr int kWaitMs = 30000;

const robot::Pose kFrontMount = planarPose(0.4, 0.3, 45);
const robot::Pose kRearMount = planarPose(-0.4, -0.3, -135);

// Whether a point of the parent frame (metres) lies where a scanner mounted at `mount` sees
// the simulators' room, by the room's own ray casting: within 10 cm of where a ray within a
// degree of its direction meets a surface (a marker is a few centimetres wide, and a ray
// that grazes a wall meets it far along).
bool seenFrom(const robot::Pose &mount, double x, double y) {
    const double dx = x - mount.x, dy = y - mount.y;
    const double c = std::cos(mount.yaw), s = std::sin(mount.yaw);
    const double angle = std::atan2(-s * dx + c * dy, c * dx + s * dy);
    for (int step = -4; step <= 4; ++step) {
        const double ray = angle + step * 0.25 * kDeg;
        double metres = 0, intensity = 0;
        if (sim_host::RobotRoom::cast(mount.transform(), ray, metres, intensity)) {
            const double hx = metres * std::cos(ray), hy = metres * std::sin(ray);
            const double px = c * dx + s * dy, py = -s * dx + c * dy;
            if (std::hypot(hx - px, hy - py) < 0.1)
                return true;
        }
    }
    return false;
}

}  // namespace

// Aligning a robot's scanners in the window, against two simulated scanners in one room: the
// rear one's pose in the robot file is off by 15 cm and 8 degrees. It is selected by its row,
// nudged back with the keys until its walls lie on the room's, and saved: the file changes in
// exactly those pose values. Undo takes the nudges back and Save then writes the file as it
// was. A drag of its points is one step of Undo. A file changed on the disk is not
// overwritten, and closing with poses unsaved asks.
class AlignmentTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tavi_sim::Simulator> front, rear;
    std::unique_ptr<MainWindow> window;
    LaserScanView *view = nullptr;
    RobotView *robot = nullptr;
    AlignmentPanel *panel = nullptr;
    QTemporaryDir dir;
    QString path;
    QByteArray original;

    static std::unique_ptr<tavi_sim::Simulator> simulator(const robot::Pose &mounted) {
        tavi_sim::SimOptions options;
        options.port = 0;
        options.bootloaderPort = 0;
        options.scanFrequency = 30;
        options.roomPose = mounted;
        auto sim = std::make_unique<tavi_sim::Simulator>(options);
        sim->start();
        return sim;
    }

    QByteArray file() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString label(const char *name) const {
        return panel->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(window.get(), key, modifiers);
    }

    QImage shoot(const QString &name) {
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        image.save(artifactPath(name));
        return image;
    }

    // The pixels of a scanner's colour in the view: how many lie where it sees the room from
    // where it is mounted, how many do not,
    // and one on the pillar, which only the front scanner sees (viewport coordinates). The
    // scanners' names, drawn in their colours beside the robot, are left out.
    struct Pixels {
        int on = 0, off = 0;
        QPoint onPillar;
    };
    Pixels pixelsOf(const QString &name, const robot::Pose &mount, const QImage &image) const {
        const QRgb colour = robot->colour(name).rgb();
        const QPoint viewportAt = view->viewport()->mapTo(window.get(), QPoint());
        Pixels p;
        for (int y = 0; y < view->viewport()->height(); ++y) {
            for (int x = 0; x < view->viewport()->width(); ++x) {
                if (image.pixel(viewportAt + QPoint(x, y)) != colour)
                    continue;
                const QPointF scene = view->mapToScene(QPoint(x, y));
                const double mx = scene.x() / 100, my = -scene.y() / 100;
                if (std::hypot(mx, my) < 1.0)
                    continue;
                (seenFrom(mount, mx, my) ? p.on : p.off)++;
                if (std::hypot(mx - 2.5, my - 1.5) < 0.4)
                    p.onPillar = QPoint(x, y);
            }
        }
        return p;
    }

    QRadioButton *row(const QString &name) const {
        for (QRadioButton *r : panel->findChildren<QRadioButton *>()) {
            if (r->text() == name)
                return r;
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        initQuillonResources();
        QVERIFY(dir.isValid());
        front = simulator(kFrontMount);
        rear = simulator(kRearMount);
        path = dir.filePath(QStringLiteral("robot.yaml"));
        original = QStringLiteral(
                       "# two simulated scanners on one robot\n"
                       "scanners:\n"
                       "  - match: tavi://127.0.0.1:%1   # front left corner\n"
                       "    frame_id: front_laser\n"
                       "    pose: {parent: base_link, x: 0.4, y: 0.3, z: 0.15, roll: 0, "
                       "pitch: 0, yaw: 45}\n"
                       "  - match: tavi://127.0.0.1:%2\n"
                       "    frame_id: rear_laser\n"
                       "    pose:\n"
                       "      x:   -0.25     # measured, badly\n"
                       "      y:   -0.3\n"
                       "      yaw: -127\n")
                       .arg(front->port())
                       .arg(rear->port())
                       .toUtf8();
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();

        window = std::make_unique<MainWindow>(nullptr, quietDiscovery());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        view = window->findChild<LaserScanView *>(QStringLiteral("graphicsView"));
        panel = window->findChild<AlignmentPanel *>(QStringLiteral("alignmentGroupBox"));
        QVERIFY(view && panel);
        robot = view->robot();
        view->resetView();
        QVERIFY(!panel->isVisible());  // no robot: the window as it always was
    }
    void cleanupTestCase() {
        window.reset();
        front->stop();
        rear->stop();
    }

    void openingTheRobotListsItsScanners() {
        QString error;
        QVERIFY2(robot->openRobot(path, error), qPrintable(error));
        QVERIFY(panel->isVisible());
        QVERIFY(row(QStringLiteral("front_laser")) && row(QStringLiteral("rear_laser")));
        for (const QString &name : robot->scannerNames())
            QVERIFY(QTest::qWaitFor([&] { return robot->pointCount(name) > 0; }, kWaitMs));
    }

    void nudgedIntoPlaceAndSaved() {
        // The keys do nothing before a scanner is selected.
        key(Qt::Key_Right);
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("--"));
        QCOMPARE(robot->pose(QStringLiteral("rear_laser")).x, -0.25);

        QRadioButton *rearRow = row(QStringLiteral("rear_laser"));
        // On its label: a radio button takes clicks on its circle and text only. A second
        // click selects none, and so does Esc.
        const auto clickRow = [rearRow] {
            QTest::mouseClick(rearRow, Qt::LeftButton, Qt::NoModifier,
                              QPoint(10, rearRow->height() / 2));
        };
        clickRow();
        QCOMPARE(panel->selected(), QStringLiteral("rear_laser"));
        clickRow();
        QCOMPARE(panel->selected(), QString());
        QCOMPARE(robot->selectedScanner(), QString());
        clickRow();
        QCOMPARE(panel->selected(), QStringLiteral("rear_laser"));
        key(Qt::Key_Escape);
        QCOMPARE(panel->selected(), QString());
        QVERIFY(!rearRow->isChecked());
        clickRow();
        QCOMPARE(panel->selected(), QStringLiteral("rear_laser"));
        QCOMPARE(robot->selectedScanner(), QStringLiteral("rear_laser"));
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("-0.250 m"));
        QCOMPARE(label("alignmentYawLabel"), QStringLiteral("-127.00°"));

        // Off by 15 cm and 8 degrees, its walls miss the room's.
        QTRY_VERIFY_WITH_TIMEOUT(robot->framesDrawn(QStringLiteral("rear_laser")) > 3, kWaitMs);
        const Pixels off = pixelsOf(QStringLiteral("rear_laser"), kRearMount,
                                    shoot("robot_alignment_rear_selected.png"));
        qInfo("rear, as the file had it: %d pixels on the room, %d off", off.on, off.off);
        QVERIFY(off.off > off.on);

        key(Qt::Key_Left, Qt::ShiftModifier);    // x -10 cm
        key(Qt::Key_Left, Qt::NoModifier, 5);    // x -5 cm
        key(Qt::Key_E, Qt::ShiftModifier);       // yaw -5°
        key(Qt::Key_E, Qt::NoModifier, 5);       // yaw -2.5°
        key(Qt::Key_E, Qt::ControlModifier, 5);  // yaw -0.5°
        key(Qt::Key_Up, Qt::ControlModifier);    // y +1 mm
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("-0.400 m"));
        QCOMPARE(label("alignmentYLabel"), QStringLiteral("-0.299 m"));
        QCOMPARE(label("alignmentYawLabel"), QStringLiteral("-135.00°"));
        const robot::Pose drawn = robot->pose(QStringLiteral("rear_laser"));
        QVERIFY(std::abs(drawn.x + 0.4) < 1e-9 && std::abs(drawn.yaw + 135 * kDeg) < 1e-9);
        QCOMPARE(file(), original);  // nothing written before Save

        // In place, its walls lie on the room's.
        const quint64 frames = robot->framesDrawn(QStringLiteral("rear_laser"));
        QTRY_VERIFY_WITH_TIMEOUT(robot->framesDrawn(QStringLiteral("rear_laser")) > frames + 3,
                                 kWaitMs);
        const Pixels on = pixelsOf(QStringLiteral("rear_laser"), kRearMount,
                                   shoot("robot_alignment_rear_aligned.png"));
        qInfo("rear, aligned: %d pixels on the room, %d off", on.on, on.off);
        QVERIFY(on.on > 300 && on.off < on.on / 50);

        key(Qt::Key_S, Qt::ControlModifier);
        QByteArray expected = original;
        expected.replace("x:   -0.25     # measured, badly", "x:   -0.4     # measured, badly");
        expected.replace("y:   -0.3\n      yaw: -127\n", "y:   -0.299\n      yaw: -135\n");
        QCOMPARE(file(), expected);
        QVERIFY(label("alignmentStatusLabel").startsWith(QStringLiteral("Saved")));

        // Four steps: the nudges along x, those of yaw, and of y (the size of a step does not
        // matter); Undo takes them back in turn, and the view draws each.
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(label("alignmentYLabel"), QStringLiteral("-0.300 m"));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(label("alignmentYawLabel"), QStringLiteral("-127.00°"));
        panel->findChild<QPushButton *>(QStringLiteral("alignmentUndoButton"))->click();
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("-0.250 m"));
        QCOMPARE(robot->pose(QStringLiteral("rear_laser")).x, -0.25);
        QVERIFY(
            !panel->findChild<QPushButton *>(QStringLiteral("alignmentUndoButton"))->isEnabled());
        QCOMPARE(file(), expected);  // Undo alone writes nothing

        panel->findChild<QPushButton *>(QStringLiteral("alignmentSaveButton"))->click();
        QCOMPARE(file(), original);
    }

    // A drag of the scanner's points moves it live (with Ctrl: turns it); the whole drag is
    // one step of Undo. It
    // takes the front scanner by the pillar, which the rear one, facing away, does not see.
    void draggedAndUndone() {
        const Pixels at =
            pixelsOf(QStringLiteral("front_laser"), kFrontMount, window->grab().toImage());
        QVERIFY(!at.onPillar.isNull());
        const double zoom = probe::zoom(view->transform());  // pixels a centimetre
        probe::mouse(view, QEvent::MouseButtonPress, at.onPillar, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(panel->selected(), QStringLiteral("front_laser"));
        for (int dx = 4; dx <= 40; dx += 4)
            probe::move(view, at.onPillar + QPoint(dx, 0), Qt::LeftButton);
        probe::mouse(view, QEvent::MouseButtonRelease, at.onPillar + QPoint(40, 0), Qt::LeftButton,
                     Qt::NoButton);
        const robot::Pose moved = robot->pose(QStringLiteral("front_laser"));
        QVERIFY2(std::abs(moved.x - (0.4 + 0.4 / zoom)) < 1e-6,
                 qPrintable(QString::number(moved.x)));
        QCOMPARE(moved.y, 0.3);
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("%1 m").arg(moved.x, 0, 'f', 3));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(robot->pose(QStringLiteral("front_laser")).x, 0.4);
        QVERIFY(
            !panel->findChild<QPushButton *>(QStringLiteral("alignmentUndoButton"))->isEnabled());

        // With Ctrl the drag turns it about its origin: the yaw changes, the origin stays.
        probe::mouse(view, QEvent::MouseButtonPress, at.onPillar, Qt::LeftButton, Qt::LeftButton,
                     Qt::ControlModifier);
        for (int dy = 4; dy <= 40; dy += 4)
            probe::move(view, at.onPillar + QPoint(0, dy), Qt::LeftButton, Qt::ControlModifier);
        probe::mouse(view, QEvent::MouseButtonRelease, at.onPillar + QPoint(0, 40), Qt::LeftButton,
                     Qt::NoButton, Qt::ControlModifier);
        const robot::Pose turned = robot->pose(QStringLiteral("front_laser"));
        QVERIFY(std::abs(turned.yaw - 45 * kDeg) > 1 * kDeg);
        QCOMPARE(turned.x, 0.4);
        QCOMPARE(label("alignmentYawLabel"),
                 QStringLiteral("%1°").arg(turned.yaw / kDeg, 0, 'f', 2));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(robot->pose(QStringLiteral("front_laser")).yaw, 45 * kDeg);
    }

    // A file edited elsewhere meanwhile is not written over unasked; when the user agrees the
    // poses go into it as it is now, the edit kept.
    void fileChangedOnDiskIsWrittenOnlyWhenAsked() {
        key(Qt::Key_Q);  // yaw +0.5° of the selected front scanner
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("# edited meanwhile\n");
        f.close();
        const QByteArray edited = file();
        bool agree = false;
        panel->setChangedQuestion([&agree](QWidget *, const QString &) { return agree; });
        key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(file(), edited);
        QVERIFY(label("alignmentStatusLabel").contains(QStringLiteral("changed on the disk")));

        agree = true;
        key(Qt::Key_S, Qt::ControlModifier);
        QByteArray expected = edited;
        expected.replace("pitch: 0, yaw: 45}", "pitch: 0, yaw: 45.5}");
        QCOMPARE(file(), expected);

        // The next change is unsaved again, and this edit on the disk is refused.
        key(Qt::Key_Q);
        QVERIFY(f.open(QIODevice::Append));
        f.write("# edited again\n");
        f.close();
        panel->setChangedQuestion([](QWidget *, const QString &) { return false; });
    }

    // Closing the window with poses unsaved asks; Cancel keeps it open, and so does a Save
    // that fails (the file changed on the disk, and the user would not write into it).
    void closeWithUnsavedPosesAsks() {
        QStringList asked;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        panel->setCloseQuestion([&](QWidget *, const QStringList &unsaved) {
            asked = unsaved;
            return answer;
        });
        QVERIFY(!window->close());
        QCOMPARE(asked, QStringList{QStringLiteral("front_laser")});
        QVERIFY(window->isVisible());
        answer = QMessageBox::Save;
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        answer = QMessageBox::Discard;
        QVERIFY(window->close());
        panel->setCloseQuestion(
            [](QWidget *, const QStringList &) { return QMessageBox::Discard; });
    }
};

QTEST_MAIN(AlignmentTest)
#include "AlignmentTest.moc"

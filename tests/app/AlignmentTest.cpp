#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "QuietDiscovery.h"
#include "app/AlignmentPanel.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "resources/QuillonResources.h"
#include "tools/tavi_sim/Simulator.h"

// Aligning a robot's scanners in the window: a robot file of two simulated scanners, one
// selected by its row, nudged with the keys and saved; the file changes in exactly the pose
// values, Undo takes the nudges back, and Save then writes the original values again.
class AlignmentTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tavi_sim::Simulator> front, rear;
    std::unique_ptr<MainWindow> window;
    AlignmentPanel *panel = nullptr;
    QTemporaryDir dir;
    QString path;
    QByteArray original;

    static std::unique_ptr<tavi_sim::Simulator> simulator(const char *serial) {
        tavi_sim::SimOptions options;
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        options.bootloaderPort = 0;
        options.controlPort = -1;
        options.announce = false;
        options.serial = serial;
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

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), key, modifiers);
    }

private slots:
    void initTestCase() {
        initQuillonResources();
        QVERIFY(dir.isValid());
        front = simulator("SIM-FRONT");
        rear = simulator("SIM-REAR");
        path = dir.filePath(QStringLiteral("robot.yaml"));
        original = QStringLiteral(
                       "# two simulated scanners on one robot\n"
                       "scanners:\n"
                       "  - match: tavi://127.0.0.1:%1   # front left corner\n"
                       "    frame_id: front_laser\n"
                       "    pose: {parent: base_link, x: 0.35, y: 0.25, z: 0.15, roll: 0, "
                       "pitch: 0, yaw: 45}\n"
                       "  - match: tavi://127.0.0.1:%2\n"
                       "    frame_id: rear_laser\n"
                       "    pose:\n"
                       "      x:   -0.35     # measured\n"
                       "      y:   -0.25\n"
                       "      yaw: -135\n")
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
        panel = window->findChild<AlignmentPanel *>(QStringLiteral("alignmentGroupBox"));
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());  // no robot: the window as it always was
    }
    void cleanupTestCase() {
        window.reset();
        front->stop();
        rear->stop();
    }

    void openRobot() {
        const double deg = 3.14159265358979323846 / 180;
        robot::Pose frontPose{"base_link", 0.35, 0.25, 0.15, 0, 0, 45 * deg};
        robot::Pose rearPose{"base_link", -0.35, -0.25, 0, 0, 0, -135 * deg};
        QVERIFY(panel->open(path, {{0, "front_laser", frontPose}, {1, "rear_laser", rearPose}}));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->findChildren<QRadioButton *>().size(), 2);
    }

    void selectNudgeSaveUndo() {
        // The keys do nothing before a scanner is selected.
        key(Qt::Key_Right);
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("--"));

        QRadioButton *rearRow = nullptr;
        for (QRadioButton *row : panel->findChildren<QRadioButton *>()) {
            if (row->text() == QStringLiteral("rear_laser"))
                rearRow = row;
        }
        QVERIFY(rearRow);
        // On its label: a radio button takes clicks on its circle and text only.
        QTest::mouseClick(rearRow, Qt::LeftButton, Qt::NoModifier,
                          QPoint(10, rearRow->height() / 2));
        QCOMPARE(panel->selected(), QStringLiteral("rear_laser"));
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("-0.350 m"));

        QStringList moved;
        QObject listening;  // the connection ends with this test
        connect(panel, &AlignmentPanel::poseChanged, &listening,
                [&moved](const QString &name, const robot::Pose &) { moved << name; });
        key(Qt::Key_Right);                   // x +1 cm
        key(Qt::Key_Right);                   // x +1 cm
        key(Qt::Key_Up, Qt::ShiftModifier);   // y +10 cm
        key(Qt::Key_E, Qt::ControlModifier);  // yaw -0.1°
        QCOMPARE(moved.size(), 4);
        QCOMPARE(moved.last(), QStringLiteral("rear_laser"));
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("-0.330 m"));
        QCOMPARE(label("alignmentYLabel"), QStringLiteral("-0.150 m"));
        QCOMPARE(label("alignmentYawLabel"), QStringLiteral("-135.10°"));
        QCOMPARE(file(), original);  // nothing written before Save

        key(Qt::Key_S, Qt::ControlModifier);
        QByteArray expected = original;
        expected.replace("x:   -0.35     # measured", "x:   -0.33     # measured");
        expected.replace("y:   -0.25\n      yaw: -135\n", "y:   -0.15\n      yaw: -135.1\n");
        QCOMPARE(file(), expected);
        QVERIFY(label("alignmentStatusLabel").startsWith(QStringLiteral("Saved")));

        // Three steps: the two nudges along x are one.
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(label("alignmentYawLabel"), QStringLiteral("-135.00°"));
        panel->findChild<QPushButton *>(QStringLiteral("alignmentUndoButton"))->click();
        QCOMPARE(label("alignmentYLabel"), QStringLiteral("-0.250 m"));
        key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(label("alignmentXLabel"), QStringLiteral("-0.350 m"));
        QVERIFY(
            !panel->findChild<QPushButton *>(QStringLiteral("alignmentUndoButton"))->isEnabled());
        QCOMPARE(file(), expected);  // Undo alone writes nothing

        panel->findChild<QPushButton *>(QStringLiteral("alignmentSaveButton"))->click();
        QCOMPARE(file(), original);
    }

    void fileChangedOnDiskIsNotOverwritten() {
        key(Qt::Key_Q);  // yaw +0.5° of the selected rear scanner
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("# edited meanwhile\n");
        f.close();
        const QByteArray edited = file();
        key(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(file(), edited);
        QVERIFY(label("alignmentStatusLabel").contains(QStringLiteral("changed on the disk")));
    }
};

QTEST_MAIN(AlignmentTest)
#include "AlignmentTest.moc"

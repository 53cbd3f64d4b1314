#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "ScanViewProbe.h"
#include "SyntheticScan.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/RobotView.h"
#include "gui/devices/DeviceListView.h"
#include "resources/QuillonResources.h"

namespace {

// Counts the viewport's paints, so that a test can wait for the repaint a scan asks for.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

}  // namespace

// The view draws with a cached backdrop, batched markers and panels that are repainted only
// when needed. What reaches the window after a series of scans and view changes must be, pixel
// for pixel, what the plain path (every item drawing itself, the whole window repainted) draws
// for the same state, at several zooms and turns, with tracking and intensity colouring on and
// off, and with markers under the side panels.
class ScanViewPictureTest : public QObject {
    Q_OBJECT

private:
    MainWindow *window = nullptr;
    LaserScanView *view = nullptr;
    DeviceListView *list = nullptr;
    PaintCounter counter;

    QImage onScreen() {
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    void setChecked(const char *name, bool on) {
        window->findChild<QCheckBox *>(QString::fromLatin1(name))->setChecked(on);
    }

    // Hands the view a scan and returns once the viewport has been repainted with it.
    bool show(const std::shared_ptr<LaserScan> &scan) {
        const int before = counter.paints;
        emit list->laserScanReceived(scan);
        if (!QTest::qWaitFor([&] { return counter.paints > before; }, 10000))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    void keep(const QImage &image, const QString &name) { image.save(artifactPath(name)); }

    // The window as it is now against the plain path's picture of the same state, pixel for
    // pixel; the pictures are kept when they differ.
    void comparePictures() {
        const QImage cached = onScreen();

        view->setRenderCaching(false);
        window->repaint();
        const QImage plain = onScreen();
        view->setRenderCaching(true);
        window->repaint();
        const QImage cachedAgain = onScreen();

        int differing = 0;
        QPoint firstDifference;
        QImage difference(plain.size(), QImage::Format_RGB32);
        difference.fill(Qt::white);
        for (int y = 0; y < plain.height(); ++y) {
            const QRgb *a = reinterpret_cast<const QRgb *>(cached.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(plain.constScanLine(y));
            for (int x = 0; x < plain.width(); ++x) {
                if (a[x] != b[x]) {
                    if (differing++ == 0)
                        firstDifference = QPoint(x, y);
                    difference.setPixel(x, y, qRgb(255, 0, 0));
                }
            }
        }
        const QString tag =
            QString::fromLatin1(QTest::currentDataTag())
                .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
        if (differing) {
            keep(cached, QStringLiteral("scan_view_cached_%1.png").arg(tag));
            keep(plain, QStringLiteral("scan_view_plain_%1.png").arg(tag));
            keep(difference, QStringLiteral("scan_view_difference_%1.png").arg(tag));
        }
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("%1 pixels differ, the first at (%2, %3)")
                                .arg(differing)
                                .arg(firstDifference.x())
                                .arg(firstDifference.y())));
        QCOMPARE(cachedAgain, cached);
    }

    // One operator action on the window's own controls, through real input events.
    void act(const QString &step) {
        QWidget *viewport = view->viewport();
        const QPoint centre(viewport->width() / 2, viewport->height() / 2);
        // A check box takes a click only on its box and label, which need not reach the
        // widget's centre; each click must change the state, or the step tested nothing.
        auto click = [this](const char *name) {
            auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
            QVERIFY2(button, name);
            QPoint at = button->rect().center();
            if (auto *box = qobject_cast<QCheckBox *>(button)) {
                QStyleOptionButton option;
                option.initFrom(box);
                option.text = box->text();
                option.icon = box->icon();
                option.iconSize = box->iconSize();
                at = box->style()
                         ->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box)
                         .center();
            }
            const bool wasChecked = button->isChecked();
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
            if (button->isCheckable())
                QVERIFY2(button->isChecked() != wasChecked, name);
        };
        if (step == QLatin1String("axes"))
            click("showAxisCheckBox");
        else if (step == QLatin1String("lock"))
            click("lockGridCheckBox");
        else if (step == QLatin1String("reset"))
            click("resetViewButton");
        else if (step == QLatin1String("home"))
            QTest::keyClick(window, Qt::Key_Home);
        else if (step == QLatin1String("pageUp"))
            QTest::keyClick(window, Qt::Key_PageUp);
        else if (step == QLatin1String("zoom"))
            probe::wheel(view, 120);
        else if (step == QLatin1String("turn") || step == QLatin1String("pan")) {
            const Qt::MouseButton button =
                step == QLatin1String("turn") ? Qt::LeftButton : Qt::MiddleButton;
            const QPoint from = centre + QPoint(200, 0);
            const QPoint to =
                step == QLatin1String("turn") ? centre + QPoint(150, 130) : from + QPoint(-60, 40);
            probe::mouse(view, QEvent::MouseButtonPress, from, button, button);
            probe::move(view, to, button);
            probe::mouse(view, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
        } else
            QFAIL(qPrintable(QStringLiteral("no such step: ") + step));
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
        view->viewport()->installEventFilter(&counter);
    }

    void cleanupTestCase() { delete window; }

    void cachedPictureEqualsThePlainOne_data() {
        QTest::addColumn<int>("wheelSteps");  // > 0 zooms in, < 0 out
        QTest::addColumn<double>("degrees");
        QTest::addColumn<bool>("lockGrid");
        QTest::addColumn<bool>("showAxes");
        QTest::addColumn<bool>("tracking");
        QTest::addColumn<bool>("intensity");
        QTest::addColumn<QPointF>("pan");  // scene units, after zoom and turn
        QTest::newRow("home") << 0 << 0.0 << true << true << false << false << QPointF();
        QTest::newRow("home, tracked, intensities")
            << 0 << 0.0 << true << true << true << true << QPointF();
        QTest::newRow("zoomed in, turned 30, tracked")
            << 6 << 30.0 << true << true << true << false << QPointF(-150, 40);
        QTest::newRow("zoomed out, quarter turn, intensities")
            << -4 << -90.0 << true << true << false << true << QPointF();
        QTest::newRow("zoomed in, turned 135, grid unlocked, no axes, both")
            << 2 << 135.0 << false << false << true << true << QPointF();
        QTest::newRow("room under the right-hand panels")
            << 1 << -17.0 << true << true << true << true << QPointF(-1400, 300);
        QTest::newRow("room under the device list")
            << 3 << 200.0 << true << true << false << true << QPointF(900, 500);
    }

    void cachedPictureEqualsThePlainOne() {
        QFETCH(int, wheelSteps);
        QFETCH(double, degrees);
        QFETCH(bool, lockGrid);
        QFETCH(bool, showAxes);
        QFETCH(bool, tracking);
        QFETCH(bool, intensity);
        QFETCH(QPointF, pan);

        const auto first = makeRoomScan(2304);
        // A second scan that moves every marker, as a scanner's next scan does.
        auto second = std::make_shared<LaserScan>(*first);
        for (float &r : second->ranges) {
            if (r > 0.0f && std::isfinite(r))
                r *= 1.003f;
        }

        view->resetView();
        setChecked("lockGridCheckBox", true);
        setChecked("showAxisCheckBox", true);
        setChecked("trackMouseCheckBox", false);
        setChecked("renderIntensityCheckBox", false);
        QVERIFY(show(second));

        // The view changes between scans, the way an operator changes it while streaming.
        for (int i = 0; i < std::abs(wheelSteps); ++i)
            probe::wheel(view, wheelSteps > 0 ? 120 : -120);
        view->rotate(degrees);
        setChecked("lockGridCheckBox", lockGrid);
        setChecked("showAxisCheckBox", showAxes);
        view->translate(pan.x(), pan.y());
        QVERIFY(show(first));
        setChecked("trackMouseCheckBox", tracking);
        setChecked("renderIntensityCheckBox", intensity);
        // The pointer rests on the pillar, in front of the sensor.
        probe::move(view, view->mapFromScene(600.0, 150.0));
        QVERIFY(show(second));
        QVERIFY(show(first));
        QVERIFY(show(second));
        comparePictures();
    }

    // With no scan following (before a stream, after one stopped), each control still shows
    // at once: the viewport is repainted and its picture is that of the control's new state.
    void controlsShowWithNoScanFollowing_data() {
        QTest::addColumn<QStringList>("steps");
        const auto steps = [](const char *text) {
            return QString::fromLatin1(text).split(QLatin1Char(' '));
        };
        QTest::newRow("axes off") << steps("axes");
        QTest::newRow("axes off, zoom, axes on") << steps("axes zoom axes");
        QTest::newRow("turn, grid unlocked, locked") << steps("turn lock lock");
        QTest::newRow("zoom, pan, Reset") << steps("zoom pan reset");
        QTest::newRow("Page Up, Home") << steps("pageUp home");
    }

    void controlsShowWithNoScanFollowing() {
        QFETCH(QStringList, steps);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        view->resetView();
        setChecked("lockGridCheckBox", true);
        setChecked("showAxisCheckBox", true);
        setChecked("trackMouseCheckBox", false);
        setChecked("renderIntensityCheckBox", false);
        probe::move(view, view->mapFromScene(600.0, 150.0));
        QVERIFY(show(makeRoomScan(2304)));

        for (const QString &step : steps) {
            const int before = counter.paints;
            act(step);
            if (QTest::currentTestFailed())
                return;
            const bool repainted = QTest::qWaitFor([&] { return counter.paints > before; }, 10000);
            QCoreApplication::processEvents();
            comparePictures();
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(repainted, qPrintable(step + QStringLiteral(": the view was not repainted")));
        }
    }

    // A robot's scanners drawn beside the stream: their names, axes and the robot's footprint
    // under a side panel show there as the scene draws them.
    void robotUnderThePanelsEqualsThePlainPicture_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("selected");
        QTest::newRow("under the device list") << "deviceListScrollArea" << QString();
        QTest::newRow("under the view controls, one selected") << "groupBox" << "rear_laser";
    }

    void robotUnderThePanelsEqualsThePlainPicture() {
        QFETCH(QString, panel);
        QFETCH(QString, selected);
        RobotView *robot = view->robot();
        if (robot->scannerNames().isEmpty()) {
            // Matched by names that no row lists: drawn at their poses, waiting, off the
            // network.
            QTemporaryDir dir;
            QFile file(dir.filePath(QStringLiteral("robot.yaml")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                "scanners:\n"
                "  - match: front-scanner\n"
                "    frame_id: front_laser\n"
                "    pose: {x: 0.4, y: 0.3, yaw: 45}\n"
                "    filters:\n"
                "      - box: {min_x: -0.35, max_x: 0.35, min_y: -0.25, max_y: 0.25}\n"
                "  - match: rear-scanner\n"
                "    frame_id: rear_laser\n"
                "    pose: {x: -0.4, y: -0.3, yaw: -135}\n");
            file.close();
            QString error;
            QVERIFY2(robot->openRobot(file.fileName(), error), qPrintable(error));
        }
        robot->selectScanner(selected);

        view->resetView();
        setChecked("lockGridCheckBox", true);
        setChecked("showAxisCheckBox", true);
        setChecked("trackMouseCheckBox", false);
        setChecked("renderIntensityCheckBox", false);
        view->scale(4.0, 4.0);
        // The robot's origin at the middle of the panel.
        auto *over = window->findChild<QWidget *>(panel);
        QVERIFY(over && over->isVisible());
        QWidget *viewport = view->viewport();
        const QPoint middle = viewport->mapFromGlobal(over->mapToGlobal(over->rect().center()));
        view->centerOn(-view->mapToScene(middle) + view->mapToScene(viewport->rect().center()));
        QVERIFY((view->mapFromScene(0.0, 0.0) - middle).manhattanLength() <= 2);
        QVERIFY(show(makeRoomScan(2304)));
        comparePictures();
        if (QTest::currentTestFailed())
            return;

        // The view staying as it is: another scanner selected, then one moved (as aligning
        // moves it); each shows beneath the panel at once too.
        const auto repainted = [this](const std::function<void()> &change) {
            const int before = counter.paints;
            change();
            if (!QTest::qWaitFor([&] { return counter.paints > before; }, 10000))
                return false;
            QCoreApplication::processEvents();
            return true;
        };
        QVERIFY(repainted([&] { robot->selectScanner(selected.isEmpty() ? "rear_laser" : ""); }));
        comparePictures();
        if (QTest::currentTestFailed())
            return;
        robot::Pose moved = robot->pose(QStringLiteral("rear_laser"));
        moved.x += 0.05;
        moved.yaw += 0.2;
        QVERIFY(repainted([&] { robot->setPose(QStringLiteral("rear_laser"), moved); }));
        comparePictures();
    }
};

QTEST_MAIN(ScanViewPictureTest)
#include "ScanViewPictureTest.moc"

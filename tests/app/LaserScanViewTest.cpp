/*
 * Drives one MainWindow with synthetic scans and synthetic mouse, wheel and key input, then checks
 * what the view has drawn and what the labels say. Scans reach the view either through the device
 * list's signal, as the window wires it, or straight through updateLaserScan; the results are read
 * back from the scene's markers, the view's transform and the label texts. The tests share the
 * window, so init() has to undo check boxes, drags and view changes before a test starts. The
 * arithmetic throughout rests on two facts: a scene unit is a centimetre, and scene y grows
 * downwards while sensor y grows upwards.
 */
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include "Artifacts.h"
#include "QuietDiscovery.h"
#include "ScanViewProbe.h"
#include "app/IntensityColorMap.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/MessageLevel.h"
#include "resources/QuillonResources.h"
#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"

namespace {

const double kPi = 3.14159265358979323846;
// Ranges that stand for a sample without a position, beside a plain 0;
// samplesWithoutAPositionAreHidden feeds them in.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A sweep from `fromDegrees` to `toDegrees` (by default the usual -135..+135) in `count`
// samples, all at `range` metres, with intensities 0, 40, 80, ... if asked for.
std::shared_ptr<LaserScan> makeScan(int count, float range = 2.0f, bool intensities = false,
                                    double fromDegrees = -135.0, double toDegrees = 135.0) {
    // The sweep is divided by the number of samples, so with the default 270 degrees and 6 samples
    // the step is 45 and sample i starts at -135 + 45 i. Tests choose their mouse directions from
    // this.
    auto scan = std::make_shared<LaserScan>();
    scan->angle_min = static_cast<float>(fromDegrees * kPi / 180.0);
    scan->angle_max = static_cast<float>(toDegrees * kPi / 180.0);
    scan->range_max = 30.0f;
    scan->ranges.assign(static_cast<size_t>(count), range);
    if (intensities) {
        // The value wraps at 256: sample 6 has 240, sample 7 would have 280 - 256 = 24. The tests
        // that read these values back use six samples, whose intensities 0 to 200 are all
        // different and so identify the sample.
        for (int i = 0; i < count; ++i)
            scan->intensities.push_back(static_cast<uint8_t>(i * 40));
    }
    return scan;
}

// Notes the items that the scene holds at `at` when an event of `type` reaches it.
class SceneLook : public QObject {
public:
    // `at` is in scene coordinates. The object does nothing until it is installed as an event
    // filter on a scene.
    SceneLook(QEvent::Type type, QPointF at) : type_(type), at_(at) {}
    bool seen = false;
    QList<QGraphicsItem *> found;

protected:
    // Runs before the scene handles the event, so `found` is what the scene's own item lookup
    // gives at that moment. The cast holds only because the filter is installed on a
    // QGraphicsScene and nothing else.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == type_) {
            seen = true;
            found = static_cast<QGraphicsScene *>(watched)->items(at_);
        }
        // Lets the event go on to the scene, so looking does not change what happens.
        return false;
    }

private:
    QEvent::Type type_;
    QPointF at_;
};

// The tracked marker is recognised by its looks alone, black with a white outline; both colours
// must match. A change of that style in the view has to be made here too, or trackedIndex() finds
// none.
bool isTracked(QGraphicsRectItem *marker) {
    return marker->brush().color() == QColor(Qt::black) &&
           marker->pen().color() == QColor(Qt::white);
}

}  // namespace

// One window for the whole run: the view sets itself up at the first show in the process, as
// the program's single view does. init() brings it back to its starting state.
class LaserScanViewTest : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase() and deleted in cleanupTestCase(); `view` and `list` are children
    // of it, found by object name, and go with it.
    MainWindow *window = nullptr;
    LaserScanView *view = nullptr;
    DeviceListView *list = nullptr;

    // Finds a widget by its object name and type. A missing one ends the whole run through qFatal,
    // so callers use the result without a null check.
    template <typename T>
    T *child(const char *name) {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
    QString text(const char *label) { return child<QLabel>(label)->text(); }
    // Position, distance and intensity, in this order; the expected lists in the tests follow it.
    // "--" stands for a value that is not shown.
    QStringList trackedLabels() {
        return {text("trackedPointPositionLabel"), text("trackedPointDistanceLabel"),
                text("trackedPointIntensityLabel")};
    }
    // Puts the mouse (and so the tracked direction) at `metres` from the sensor in the
    // direction `degrees` of the sensor frame.
    void pointAt(double degrees, double metres = 5.0) {
        // Metres become scene units by the factor 100, and y is negated. mapFromScene rounds to a
        // whole pixel, so the direction is only nearly `degrees`; tests aim well inside a sample's
        // sector rather than at its edge.
        const double a = degrees * kPi / 180.0;
        probe::move(
            view, view->mapFromScene(100.0 * metres * std::cos(a), -100.0 * metres * std::sin(a)));
    }
    // Index of the one tracked marker, -1 when there is none and -2 when there are several, so
    // that comparing with an expected index also fails if an old marker kept its highlight.
    int trackedIndex() {
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        int found = -1;
        for (int i = 0; i < all.size(); ++i) {
            if (isTracked(all[i])) {
                if (found != -1)
                    return -2;
                found = i;
            }
        }
        return found;
    }
    QPoint viewCentre() { return QPoint(view->width() / 2, view->height() / 2); }

private slots:
    // The resources are registered before the window that uses them is built. The window must be
    // exposed for its geometry to be real, and active because later tests send it key clicks.
    void initTestCase() {
        initQuillonResources();
        window = new MainWindow(nullptr, quietDiscovery());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        view = child<LaserScanView>("graphicsView");
        list = child<DeviceListView>("widget");
    }

    void cleanupTestCase() { delete window; }

    // Runs before every test and before every row of a data-driven one. The boxes are set
    // explicitly because a test that fails returns early and skips its own tidying up.
    void init() {
        child<QCheckBox>("lockGridCheckBox")->setChecked(true);
        child<QCheckBox>("showAxisCheckBox")->setChecked(true);
        child<QCheckBox>("trackMouseCheckBox")->setChecked(false);
        child<QCheckBox>("renderIntensityCheckBox")->setChecked(false);
        // Ends a left-button drag that a failed test may have left open; otherwise the next mouse
        // move could still count as part of it.
        probe::mouse(view, QEvent::MouseButtonRelease, QPoint(), Qt::LeftButton, Qt::NoButton);
        view->resetView();
    }

    void windowShowsTheViewAlone() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillon"));
        QCOMPARE(window->size(), QSize(1280, 800));
        QVERIFY(!child<QMenuBar>("menuBar")->isVisible());
        QVERIFY(!child<QToolBar>("mainToolBar")->isVisible());
        QVERIFY(!child<QStatusBar>("statusBar")->isVisible());
        QVERIFY(!child<QLabel>("label")->isVisible());
        QVERIFY(!child<QTextBrowser>("logTextBrowser")->isVisible());
        // The label is hidden, yet its picture must have been loaded: an empty pixmap would go
        // unnoticed on the screen.
        QVERIFY(!child<QLabel>("label")->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(list->isVisible());
        QCOMPARE(view->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    }

    // Sends the scans through the device list's signal, so the connection made by the window is
    // tested along with the view.
    void markersAreReusedForTheSameCountAndReplacedOtherwise() {
        emit list->laserScanReceived(makeScan(10));
        const QList<QGraphicsRectItem *> first = probe::markers(view);
        QCOMPARE(first.size(), 10);

        emit list->laserScanReceived(makeScan(10, 3.0f));
        // Compares pointers: the same marker objects in the same order, not merely as many. The
        // next check then shows that they were moved, sample 0 going to x = 300 cos(-135°) =
        // -212.1.
        QCOMPARE(probe::markers(view), first);
        QVERIFY(std::abs(first[0]->pos().x() - 100.0 * 3.0 * std::cos(-3.0 * kPi / 4.0)) < 1e-3);

        emit list->laserScanReceived(makeScan(12));
        const QList<QGraphicsRectItem *> replaced = probe::markers(view);
        QCOMPARE(replaced.size(), 12);
        // New markers are 4 by 4 units, centred on their own origin, so that pos() is the measured
        // point itself and scaling keeps it in place.
        for (QGraphicsRectItem *marker : replaced)
            QCOMPARE(marker->rect(), QRectF(-2, -2, 4, 4));

        // An empty scan removes the markers of the one before and must not trip over a step
        // computed from zero samples.
        emit list->laserScanReceived(makeScan(0));
        QVERIFY(probe::markers(view).isEmpty());
    }

    void samplesArePlacedOneStepApartWithTheLastShortOfAngleMax() {
        auto scan = makeScan(8);
        // A different range for each sample, so that a marker paired with the wrong sample shows
        // up as a wrong distance as well as a wrong angle.
        scan->ranges = {1, 2, 3, 4, 5, 6, 7, 8};
        view->updateLaserScan(scan);
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        // Divided by 8, not by 7: 270 / 8 = 33.75 degrees, so sample 7 lies at -135 + 7 * 33.75 =
        // 101.25 and no sample lies at +135.
        const double step = (scan->angle_max - scan->angle_min) / 8.0;
        for (int i = 0; i < 8; ++i) {
            const double a = scan->angle_min + i * step;
            const QPointF pos = all[i]->pos();
            QVERIFY(all[i]->isVisible());
            QVERIFY(std::abs(pos.x() - 100.0 * (i + 1) * std::cos(a)) < 1e-3);
            // The plus sign is the flipped axis: the expected scene y is -100 r sin(a). The
            // tolerance of 1e-3 units allows for the angles being stored as float.
            QVERIFY(std::abs(pos.y() + 100.0 * (i + 1) * std::sin(a)) < 1e-3);
        }
        // The last sample is 7/8 of the way through the sweep (+101.25 degrees), so it lies
        // above the sensor and to its left.
        QVERIFY(all[7]->pos().x() < 0 && all[7]->pos().y() < 0);
        QVERIFY(std::abs(std::atan2(-all[7]->pos().y(), all[7]->pos().x()) * 180.0 / kPi - 101.25) <
                1e-3);
    }

    void samplesWithoutAPositionAreHidden_data() {
        QTest::addColumn<float>("range");
        QTest::newRow("no return") << 0.0f;
        QTest::newRow("beyond range") << kInf;
        QTest::newRow("not a number") << kNaN;
    }

    // One sample of six loses its position while the mouse points at it: its marker must
    // disappear, the others must stay, and the labels must not show the unusable range.
    void samplesWithoutAPositionAreHidden() {
        QFETCH(float, range);
        child<QCheckBox>("trackMouseCheckBox")->setChecked(true);
        auto scan = makeScan(6, 2.0f, true);
        scan->ranges[4] = range;
        // A visible scan first, so that hiding has something to undo.
        view->updateLaserScan(makeScan(6, 2.0f, true));
        QVERIFY(probe::markers(view)[4]->isVisible());

        // Sample 4 covers +45..+90 degrees; the mouse points into it.
        pointAt(60.0);
        view->updateLaserScan(scan);
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        QVERIFY(!all[4]->isVisible());
        for (int i : {0, 1, 2, 3, 5})
            QVERIFY(all[i]->isVisible());
        // Sample 4 still has an intensity, 160, but without a position none of the three labels is
        // filled.
        QCOMPARE(trackedLabels(), QStringList({"--", "--", "--"}));

        // Pointing at a visible sample tracks it again.
        pointAt(100.0);
        view->updateLaserScan(scan);
        // At 100 degrees the index is (100 + 135) / 45 = 5.2, hence sample 5, which covers 90 to
        // 135.
        QCOMPARE(trackedIndex(), 5);
    }

    void trackedPointFollowsTheMouseDirection_data() {
        // Six samples from -90 degrees in steps of 30: sample i covers
        // [-90 + 30 i, -90 + 30 (i + 1)).
        QTest::addColumn<double>("degrees");
        QTest::addColumn<int>("expected");
        // The index comes from the angle past angle_min divided by the step: (10 + 90) / 30 = 3.3
        // gives 3.
        QTest::newRow("inside sample 3") << 10.0 << 3;
        QTest::newRow("inside the last sample") << 85.0 << 5;
        // (-100 + 90) / 30 = -0.33 becomes 0 when the fraction is dropped; rounding down would
        // give -1 and track nothing.
        QTest::newRow("a third of a step before angle_min (truncated toward zero)") << -100.0 << 0;
        // (-130 + 90) / 30 = -1.33 becomes -1, which is no sample.
        QTest::newRow("more than a step before angle_min") << -130.0 << -1;
        // (95 + 90) / 30 = 6.2 gives 6, one past the last index, 5.
        QTest::newRow("past angle_max") << 95.0 << -1;
    }

    void trackedPointFollowsTheMouseDirection() {
        QFETCH(double, degrees);
        QFETCH(int, expected);
        child<QCheckBox>("trackMouseCheckBox")->setChecked(true);
        const auto scan = makeScan(6, 2.0f, true, -90.0, 90.0);
        // First track sample 1, so that a wrong choice also shows as stale labels.
        pointAt(-45.0);
        view->updateLaserScan(scan);
        // (-45 + 90) / 30 = 1.5, so sample 1 with intensity 40. None of the rows expects this
        // sample, so a label left over from here cannot pass for a right answer.
        QCOMPARE(trackedIndex(), 1);
        QCOMPARE(text("trackedPointIntensityLabel"), QStringLiteral("40"));

        pointAt(degrees);
        view->updateLaserScan(scan);
        QCOMPARE(trackedIndex(), expected);
        if (expected < 0)
            QCOMPARE(trackedLabels(), QStringList({"--", "--", "--"}));
        else
            QCOMPARE(text("trackedPointIntensityLabel"), QString::number(expected * 40));
    }

    // The labels describe the sample, not the pointer: the mouse is at 50 degrees and 5 m, sample
    // 4 at 45 degrees and 3 m, and 3 cos 45° = 2.12 is what must be shown.
    void trackedPointLabelsShowPositionDistanceAndIntensity() {
        child<QCheckBox>("trackMouseCheckBox")->setChecked(true);
        auto scan = makeScan(6, 2.0f, true);
        scan->ranges[4] = 3.0f;  // at +45 degrees
        pointAt(50.0);
        view->updateLaserScan(scan);
        QCOMPARE(trackedLabels(), QStringList({"(2.12, 2.12) m", "3.00 m", "160"}));

        // A scan without intensities (older family) has none to show, and every other marker
        // stays blue even with intensity colouring on.
        child<QCheckBox>("renderIntensityCheckBox")->setChecked(true);
        scan = makeScan(6, 2.0f, false);
        view->updateLaserScan(scan);
        QCOMPARE(trackedLabels(), QStringList({"(1.41, 1.41) m", "2.00 m", "--"}));
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        for (int i = 0; i < 6; ++i) {
            if (i != 4)
                QCOMPARE(all[i]->brush().color(), QColor(Qt::blue));
        }
        // The tracked marker's fill is far from every colour a sample can have: the plain blue
        // and each of the intensity scale's 256.
        const QColor tracked = all[4]->brush().color();
        // Sum of the differences in red, green and blue. Black is 255 away from plain blue but
        // only 191 + 63 = 254 from the colour of intensity 64, because the ramp's integer steps
        // lose a level; hence a limit of 250 rather than 255.
        auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        QVERIFY(distance(tracked, QColor(Qt::blue)) >= 250);
        for (int v = 0; v < 256; ++v) {
            QVERIFY2(distance(tracked, intensityColor(static_cast<uint8_t>(v))) >= 250,
                     qPrintable(QString::number(v)));
        }

        // Turning tracking off clears the labels at once; the next scan has no tracked marker.
        child<QCheckBox>("trackMouseCheckBox")->setChecked(false);
        QCOMPARE(trackedLabels(), QStringList({"--", "--", "--"}));
        // The marker itself is still highlighted here: only a new scan restyles the markers, while
        // the labels follow the check box directly.
        QVERIFY(isTracked(all[4]));
        view->updateLaserScan(scan);
        QCOMPARE(trackedIndex(), -1);
    }

    // Pairs an event sent to the viewport with the event type that QGraphicsView turns it into for
    // its scene, which is the one SceneLook waits for.
    void theSceneFindsTheMarkersWhereTheyAreDrawn_data() {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("atTheScene");
        QTest::newRow("tool tip") << int(QEvent::ToolTip) << int(QEvent::GraphicsSceneHelp);
        QTest::newRow("double click")
            << int(QEvent::MouseButtonDblClick) << int(QEvent::GraphicsSceneMouseDoubleClick);
        QTest::newRow("context menu")
            << int(QEvent::ContextMenu) << int(QEvent::GraphicsSceneContextMenu);
    }

    // The view hands these events to the scene, which looks for the items under the pointer:
    // it must find each marker where the last scan drew it, not where an earlier one did.
    void theSceneFindsTheMarkersWhereTheyAreDrawn() {
        QFETCH(int, event);
        QFETCH(int, atTheScene);
        view->updateLaserScan(makeScan(6, 2.0f));
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        // The same number of samples, so the markers in `all` are reused and only move, from 2 m
        // to 3 m. On the diagonal that is from (141, 141) to (212, 212), far more than a marker's
        // size of 4, so a scene index still holding the old place would miss the marker.
        view->updateLaserScan(makeScan(6, 3.0f));
        // Sample 2 is at -45 degrees.
        const QPointF at(300.0 * std::cos(-kPi / 4.0), -300.0 * std::sin(-kPi / 4.0));
        const QPoint pos = view->mapFromScene(at);
        SceneLook look(static_cast<QEvent::Type>(atTheScene), at);
        view->scene()->installEventFilter(&look);
        // QGraphicsView takes these events through its viewport, and mapFromScene gives viewport
        // coordinates, so the event is sent there and not to the view.
        QWidget *viewport = view->viewport();
        const QPoint global = viewport->mapToGlobal(pos);
        if (event == QEvent::ToolTip) {
            QHelpEvent help(QEvent::ToolTip, pos, global);
            QApplication::sendEvent(viewport, &help);
        } else if (event == QEvent::ContextMenu) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, global);
            QApplication::sendEvent(viewport, &menu);
        } else {
            probe::mouse(view, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        }
        // sendEvent returns after the event has been handled, so `look` is already filled in, and
        // the filter can be taken off before `look` goes out of scope.
        view->scene()->removeEventFilter(&look);
        QVERIFY(look.seen);
        QVERIFY(look.found.contains(all[2]));
    }

    // A press with the right button sets the tracked direction, but a drag with it must neither
    // pan nor turn the view.
    void aRightButtonPressOnlyMovesTheTrackedDirection() {
        child<QCheckBox>("trackMouseCheckBox")->setChecked(true);
        const QTransform before = view->transform();
        const double a = 10.0 * kPi / 180.0;
        const QPoint pos = view->mapFromScene(500.0 * std::cos(a), -500.0 * std::sin(a));
        probe::mouse(view, QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
        probe::move(view, pos + QPoint(40, 90), Qt::RightButton);
        QCOMPARE(view->transform(), before);
        // Pressed again at the first point, because the move in between ended somewhere else. That
        // point is at 10 degrees, and (10 + 135) / 45 = 3.2 gives sample 3.
        probe::mouse(view, QEvent::MouseButtonPress, pos, Qt::RightButton, Qt::RightButton);
        view->updateLaserScan(makeScan(6));
        QCOMPARE(trackedIndex(), 3);
    }

    // The rows amount to a plain scale of 1 up to zoom 1 and of 1 / zoom above it, with the
    // tracked marker three times as large. At zoom 4 a plain marker is 4 * 0.25 * 4 = 4 pixels
    // wide, as at zoom 1.
    void markerScaleFollowsTheZoom_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("plain");
        QTest::addColumn<double>("tracked");
        QTest::newRow("zoomed out: constant size in the scene") << 0.5 << 1.0 << 3.0;
        QTest::newRow("zoom 1") << 1.0 << 1.0 << 3.0;
        QTest::newRow("zoomed in: constant size on the screen") << 4.0 << 0.25 << 0.75;
    }

    void markerScaleFollowsTheZoom() {
        QFETCH(double, zoom);
        QFETCH(double, plain);
        QFETCH(double, tracked);
        child<QCheckBox>("trackMouseCheckBox")->setChecked(true);
        // Rotation must not change the zoom factor.
        view->setTransform(QTransform().rotate(30).scale(zoom, zoom));
        // One metre instead of the usual five: at zoom 4 that is 400 pixels from the sensor, where
        // five metres would be 2000, more than the window is wide.
        pointAt(10.0, 1.0);
        view->updateLaserScan(makeScan(6));
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        QCOMPARE(trackedIndex(), 3);
        QVERIFY(qFuzzyCompare(all[3]->scale(), tracked));
        QVERIFY(qFuzzyCompare(all[0]->scale(), plain));
    }

    // The check box takes effect with the next scan in both directions; the markers already drawn
    // keep their colour until then.
    void markersAreColouredByIntensityFromTheNextScanOn() {
        auto scan = makeScan(4, 2.0f);
        scan->intensities = {0, 64, 128, 255};
        view->updateLaserScan(scan);
        for (QGraphicsRectItem *marker : probe::markers(view))
            QCOMPARE(marker->brush().color(), QColor(Qt::blue));

        child<QCheckBox>("renderIntensityCheckBox")->setChecked(true);
        QCOMPARE(probe::markers(view)[3]->brush().color(), QColor(Qt::blue));
        view->updateLaserScan(scan);
        const QList<QGraphicsRectItem *> all = probe::markers(view);
        for (int i = 0; i < 4; ++i) {
            const QColor expected = intensityColor(scan->intensities[static_cast<size_t>(i)]);
            QCOMPARE(all[i]->brush().color(), expected);
            QCOMPARE(all[i]->pen().color(), expected);
            // A brush can have the right colour and still paint nothing if its style is NoBrush,
            // so the style is checked too.
            QCOMPARE(all[i]->brush().style(), Qt::SolidPattern);
        }

        // A scan with fewer intensities than samples is drawn as one without any.
        auto shortScan = makeScan(4, 2.0f);
        // Two intensities for four samples: using them for the first two only, or reading past the
        // end, would both be wrong.
        shortScan->intensities = {255, 255};
        view->updateLaserScan(shortScan);
        for (QGraphicsRectItem *marker : probe::markers(view))
            QCOMPARE(marker->brush().color(), QColor(Qt::blue));

        view->updateLaserScan(scan);
        child<QCheckBox>("renderIntensityCheckBox")->setChecked(false);
        // Still the same marker object, so its unchanged colour means that it was not restyled,
        // not that a new one was made.
        QCOMPARE(probe::markers(view)[3], all[3]);
        QCOMPARE(all[3]->brush().color(), intensityColor(255));
        view->updateLaserScan(scan);
        QCOMPARE(probe::markers(view)[3]->brush().color(), QColor(Qt::blue));
    }

    void resetButtonAndHomeKeyGiveTheSameHomeView() {
        // Turned, zoomed and moved off home, and differently before the key than before the
        // button, so equal results cannot come from a shared starting point.
        view->rotate(33);
        view->scale(3, 3);
        view->translate(250, -80);
        QTest::mouseClick(child<QPushButton>("resetViewButton"), Qt::LeftButton);
        const QTransform fromButton = view->transform();
        // Compared besides the transform because transform() does not include the scroll position,
        // which also decides where the sensor appears.
        const QPoint originFromButton = view->mapFromScene(0, 0);

        view->rotate(-71);
        view->scale(0.2, 0.2);
        view->translate(-900, 40);
        QTest::keyClick(window, Qt::Key_Home);
        QCOMPARE(view->transform(), fromButton);
        QCOMPARE(view->mapFromScene(0, 0), originFromButton);

        // Identity rotation, the +-10 m square fitted and centred on the sensor.
        QCOMPARE(probe::rotation(fromButton), 0.0);
        const QRect viewport = view->viewport()->rect();
        QVERIFY((originFromButton - viewport.center()).manhattanLength() <= 2);
        const QRect home = view->mapFromScene(QRectF(-1000, -1000, 2000, 2000)).boundingRect();
        // Bounded from both sides: the square may stick out by no more than a rounding pixel, and
        // must fill the viewport's height to within 8 pixels.
        QVERIFY2(viewport.adjusted(-1, -1, 1, 1).contains(home),
                 qPrintable(QString::number(home.height())));
        QVERIFY(home.height() >= viewport.height() - 8);
        QCOMPARE(probe::gridGroup(view)->rotation(), 0.0);
    }

    void fourQuarterTurnsComeBackToTheStart() {
        // Whether the view's rotation equals `degrees` up to whole turns. The difference is
        // brought into -180..180 because the same direction can be read as 90 or as -270, and
        // because a rounding error may leave 359.999... where 360 is meant.
        auto turnedBy = [this](double degrees) {
            double d = std::fmod(probe::rotation(view->transform()) - degrees, 360.0);
            if (d > 180.0)
                d -= 360.0;
            if (d < -180.0)
                d += 360.0;
            return std::abs(d) < 1e-9;
        };
        const QTransform start = view->transform();
        const QPoint axisEnd = view->mapFromScene(100, 0);
        for (int turn = 1; turn <= 4; ++turn) {
            QTest::keyClick(window, Qt::Key_PageUp);
            // Counterclockwise on the screen: a negative view rotation.
            QVERIFY2(turnedBy(-90.0 * turn), qPrintable(QString::number(turn)));
        }
        const QTransform end = view->transform();
        // Element by element with a tolerance, because QTransform's == is exact and repeated turns
        // may leave tiny rounding errors.
        for (qreal e : {end.m11() - start.m11(), end.m12() - start.m12(), end.m21() - start.m21(),
                        end.m22() - start.m22(), end.dx() - start.dx(), end.dy() - start.dy()})
            QVERIFY(std::abs(e) < 1e-9);
        QCOMPARE(view->mapFromScene(100, 0), axisEnd);

        QTest::keyClick(window, Qt::Key_PageDown);
        QVERIFY(turnedBy(90.0));
    }

    // 120 is one notch of an ordinary wheel. A notch towards the operator multiplies the zoom by
    // 0.8, so ten give 0.107 of the start, and a notch away divides by 0.8 again.
    void tenWheelStepsTowardsTheOperatorShrinkByPointEightToTheTenth() {
        const double start = probe::zoom(view->transform());
        for (int i = 0; i < 10; ++i)
            probe::wheel(view, -120);
        QVERIFY(qFuzzyCompare(probe::zoom(view->transform()), start * std::pow(0.8, 10)));
        // No limit: ten more still shrink it.
        for (int i = 0; i < 10; ++i)
            probe::wheel(view, -120);
        QVERIFY(qFuzzyCompare(probe::zoom(view->transform()), start * std::pow(0.8, 20)));
        probe::wheel(view, 120);
        QVERIFY(qFuzzyCompare(probe::zoom(view->transform()), start * std::pow(0.8, 19)));
        // The empty events a touchpad sends at the start and end of a gesture do not zoom.
        probe::wheel(view, 0);
        QVERIFY(qFuzzyCompare(probe::zoom(view->transform()), start * std::pow(0.8, 19)));
    }

    // Without an anchor, zooming and turning keep the sensor where it is on the screen, even
    // after a pan has moved it off the centre.
    void zoomAndTurnsPivotOnTheSensor() {
        view->translate(-300, 200);
        const QPoint sensor = view->mapFromScene(0, 0);
        // Makes sure that the sensor really is off the centre; if it were not, zooming about the
        // centre would pass the test as well.
        QVERIFY((sensor - viewCentre()).manhattanLength() > 100);
        for (int i = 0; i < 3; ++i)
            probe::wheel(view, 120);
        QCOMPARE(view->mapFromScene(0, 0), sensor);
        probe::wheel(view, -120);
        QTest::keyClick(window, Qt::Key_PageDown);
        QCOMPARE(view->mapFromScene(0, 0), sensor);
    }

    void panningFollowsTheMouseAndStopsWhenShiftIsReleased() {
        const QPoint c = viewCentre();
        const QPoint p0 = c + QPoint(-150, 60);
        const QPoint p1 = c + QPoint(-50, 20);
        const QPointF grabbed = view->mapToScene(p0);
        // Shift has to be held at the press for a left drag to pan; without it the same drag turns
        // the view, as lockedGridStaysLevelWhileTheSceneTurns shows.
        probe::mouse(view, QEvent::MouseButtonPress, p0, Qt::LeftButton, Qt::LeftButton,
                     Qt::ShiftModifier);
        probe::move(view, p1, Qt::LeftButton, Qt::ShiftModifier);
        // The grabbed scene point moved with the pointer.
        QVERIFY(QLineF(view->mapToScene(p1), grabbed).length() < 3.0);

        // Shift let go: neither a pan nor a turn for the rest of the drag.
        const QTransform afterPan = view->transform();
        probe::move(view, c + QPoint(120, -200), Qt::LeftButton);
        // Shift is down again here, but the pan does not resume: that takes a new press.
        probe::move(view, c + QPoint(220, 100), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(view->transform(), afterPan);
        probe::mouse(view, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);

        // The middle button pans without Shift.
        probe::mouse(view, QEvent::MouseButtonPress, p1, Qt::MiddleButton, Qt::MiddleButton);
        // The first pan left the grabbed point under p1, so dragging from p1 back to p0 must bring
        // that same point to p0.
        probe::move(view, p0, Qt::MiddleButton);
        QVERIFY(QLineF(view->mapToScene(p0), grabbed).length() < 3.0);
        probe::mouse(view, QEvent::MouseButtonRelease, p0, Qt::MiddleButton, Qt::NoButton);
    }

    void lockedGridStaysLevelWhileTheSceneTurns() {
        QGraphicsItemGroup *grid = probe::gridGroup(view);
        QGraphicsItemGroup *axes = probe::axesGroup(view);
        const QPoint c = viewCentre();
        // Drag counterclockwise on the screen through 30 degrees about the view's centre.
        probe::mouse(view, QEvent::MouseButtonPress, c + QPoint(200, 0), Qt::LeftButton,
                     Qt::LeftButton);
        // atan(100 / 173) = 30.03 degrees. The screen's y grows downwards, so -100 is up, which
        // makes the drag counterclockwise and the rotation negative.
        probe::move(view, c + QPoint(173, -100), Qt::LeftButton);
        // Released at the centre, away from the last move; the angle read afterwards must still be
        // that of the move.
        probe::mouse(view, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);

        const double turned = probe::rotation(view->transform());
        QVERIFY2(std::abs(turned + 30.0) < 0.1, qPrintable(QString::number(turned)));
        // The item's transform into the scene, then the scene's into the viewport, gives its angle
        // on the screen. The order matters, as QTransform applies the left factor first. Zero
        // means level.
        const double gridOnScreen = probe::rotation(grid->sceneTransform() * view->transform());
        const double axesOnScreen = probe::rotation(axes->sceneTransform() * view->transform());
        QVERIFY(std::abs(gridOnScreen) < 1e-6);
        QVERIFY(std::abs(axesOnScreen - turned) < 1e-6);

        // Unlocked, the grid turns with the scene at once.
        child<QCheckBox>("lockGridCheckBox")->setChecked(false);
        // Unlocked, the grid has no rotation of its own within the scene; locked, it carries the
        // opposite of the view's.
        QCOMPARE(grid->rotation(), 0.0);
        QVERIFY(std::abs(probe::rotation(grid->sceneTransform() * view->transform()) - turned) <
                1e-6);
        // Locked again, level again.
        child<QCheckBox>("lockGridCheckBox")->setChecked(true);
        QVERIFY(std::abs(probe::rotation(grid->sceneTransform() * view->transform())) < 1e-6);
    }

    void hidingTheAxesHidesTheAxesGroup() {
        child<QCheckBox>("showAxisCheckBox")->setChecked(false);
        QVERIFY(!probe::axesGroup(view)->isVisible());
        child<QCheckBox>("showAxisCheckBox")->setChecked(true);
        QVERIFY(probe::axesGroup(view)->isVisible());
    }

    void cursorReadoutShowsMetresWithYUp() {
        // Scene (150, -250) is 1.50 m along x and 2.50 m along y. The mouse can only be at whole
        // pixels, so the patterns accept a few centimetres either way.
        probe::move(view, view->mapFromScene(150, -250));
        // About (1.50, 2.50) and 2.92 m from the sensor, within a pixel.
        QVERIFY(
            text("cursorPositionLabel")
                .contains(QRegularExpression(R"(^\(1\.(4[6-9]|5[0-4]), 2\.(4[6-9]|5[0-4])\) m$)")));
        // chopped(2) takes off the " m" so that the rest can be read as a number.
        QVERIFY(std::abs(text("cursorDistanceLabel").chopped(2).toDouble() - std::hypot(1.5, 2.5)) <
                0.05);
        // The read-out stays in the sensor frame however the view is turned.
        QTest::keyClick(window, Qt::Key_PageDown);
        // Straight up the sensor's y axis. x may come out a little below zero, so the pattern
        // allows a minus sign.
        probe::move(view, view->mapFromScene(0, -400));
        QVERIFY(text("cursorPositionLabel")
                    .contains(QRegularExpression(R"(^\(-?0\.0[0-5], (3\.9[5-9]|4\.0[0-5])\) m$)")));
    }

    // Without a DNS-SD service the window says so under the device list (with the product's
    // quiet discovery of these tests, which has no newer-family notifier, it says nothing).
    void aMissingDnsSdServiceIsNoticedInTheWindow() {
        QVERIFY(!child<QLabel>("discoveryNoticeLabel")->isVisible());
        // The manager and the notifier are handed over as pointers and declared before `other`, so
        // they are destroyed after the window that uses them.
        tavi_sdk::DeviceManager manager;
        // A library name that cannot be loaded takes the place of a missing DNS-SD service, which
        // makes the result the same on every machine.
        tavi_sdk::DnsSdDeviceNotifier notifier("libquillon-no-such-dns-sd.so.1");
        DeviceListDiscovery discovery = quietDiscovery();
        discovery.taviNotifier = &notifier;
        discovery.taviManager = &manager;
        MainWindow other(nullptr, std::move(discovery));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        auto *notice = other.findChild<QLabel *>(QStringLiteral("discoveryNoticeLabel"));
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().startsWith(
            QStringLiteral("TAVI scanners cannot be found: DNS-SD is not available")));
        other.grab().save(artifactPath(QStringLiteral("window_without_dns_sd.png")));
    }

    // A message starts a new line with a time stamp unless its last argument is true, in which
    // case it continues the current line without one. Error turns the text red and info blue;
    // debug and warning keep the colour in use.
    void logPaneColoursTimeStampsAndAppends() {
        QTextBrowser *log = child<QTextBrowser>("logTextBrowser");
        log->clear();
        emit list->messageEvent(QtInfoMsg, QStringLiteral("Connecting"), true);
        QCOMPARE(log->toPlainText(), QStringLiteral("Connecting"));

        emit list->messageEvent(kErrorMessage, QStringLiteral("Failed"));
        emit list->messageEvent(QtDebugMsg, QStringLiteral("still red"));
        emit list->messageEvent(QtInfoMsg, QStringLiteral("Streaming"));
        emit list->messageEvent(QtWarningMsg, QStringLiteral("still blue"));
        emit list->messageEvent(QtDebugMsg, QStringLiteral(" done"), true);

        const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        // Six messages make five lines: " done" joins the line before it, while "Connecting",
        // appended to an empty pane, is a line of its own without a stamp.
        QCOMPARE(lines.size(), 5);
        const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\]: )"));
        QCOMPARE(lines[0], QStringLiteral("Connecting"));
        QStringList messages;
        for (int i = 1; i < lines.size(); ++i) {
            QVERIFY2(lines[i].contains(stamp), qPrintable(lines[i]));
            messages << QString(lines[i]).remove(stamp);
        }
        QCOMPARE(messages, QStringList({"Failed", "still red", "Streaming", "still blue done"}));

        auto colourOfLine = [log](int line) {
            const QTextBlock block = log->document()->findBlockByNumber(line);
            QTextCursor cursor(block);
            // A block's length counts its closing separator, so this is the end of the text, and
            // charFormat() gives the format of the character before it. It is therefore the
            // message's colour that is read, not the stamp's.
            cursor.setPosition(block.position() + block.length() - 1);
            return cursor.charFormat().foreground().color();
        };
        QCOMPARE(colourOfLine(1), QColor(Qt::red));
        QCOMPARE(colourOfLine(2), QColor(Qt::red));
        QCOMPARE(colourOfLine(3), QColor(Qt::blue));
        QCOMPARE(colourOfLine(4), QColor(Qt::blue));
    }

    // Whatever reaches the hidden pane is also on standard error, one line each, with its
    // level, for whoever started Quillon from a terminal.
    void logPaneMessagesAlsoGoToStandardError() {
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Empties the buffer first, so that earlier output goes to the real standard error and not
        // into the capture file.
        std::fflush(stderr);
        // Keeps a second descriptor of the real standard error, from which it is restored below.
        const int saved = ::dup(STDERR_FILENO);
        QVERIFY(saved >= 0);
        QVERIFY(::dup2(capture.handle(), STDERR_FILENO) >= 0);
        // There is no check until standard error is back in place: a failed QVERIFY returns at
        // once and would leave the rest of the run writing into the file.
        emit list->messageEvent(kErrorMessage,
                                QStringLiteral("TAVI-S1 [LAN 10.0.0.7:2104]: cannot stream: "
                                               "connection refused"));
        emit list->messageEvent(QtInfoMsg, QStringLiteral("two\nlines"));
        emit list->messageEvent(QtInfoMsg, QStringLiteral("done"), true);
        // Pushes what is still buffered into the file before the descriptor is switched back;
        // later it would end up on the terminal.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);

        // Opened anew by name to read from the beginning: `capture` shares its file position with
        // the redirected descriptor, which now stands at the end.
        QFile written(capture.fileName());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = written.readAll().split('\n');
        // Looks for single lines rather than comparing the whole text, so other output on standard
        // error in the meantime does no harm.
        QVERIFY(lines.contains(
            "quillon: error: TAVI-S1 [LAN 10.0.0.7:2104]: cannot stream: connection refused"));
        // The line break inside the message has become a space, which keeps it to one line; the
        // appended message below is marked with "..." instead.
        QVERIFY(lines.contains("quillon: info: two lines"));
        QVERIFY(lines.contains("quillon: info: ... done"));
    }
};

// Provides the QApplication that widgets need, then runs the private slots in the order in which
// they are declared.
QTEST_MAIN(LaserScanViewTest)
#include "LaserScanViewTest.moc"

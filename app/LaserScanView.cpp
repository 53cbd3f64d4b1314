#include "app/LaserScanView.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QKeySequence>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QTextCursor>
#include <QTime>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/AddScannerAction.h"
#include "app/AlignmentPanel.h"
#include "app/DeviceListScrollArea.h"
#include "app/DiscoveryNotice.h"
#include "app/IntensityColorMap.h"
#include "app/ItemTreePainting.h"
#include "app/LaserScanViewForm.h"
#include "app/MarkerGroup.h"
#include "app/PlaybackRow.h"
#include "app/RecordingPanel.h"
#include "app/RobotView.h"
#include "app/ScanBackdrop.h"
#include "app/StaleScanMarker.h"
#include "app/StandardErrorLog.h"
#include "app/StreamHealthPanel.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "gui/devices/MessageLevel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// One scene unit is one centimetre.
constexpr double kUnitsPerMetre = 100.0;
// The grid covers +-30 m in 1 m steps.
constexpr int kGridHalfSpan = 3000;
constexpr int kGridStep = 100;
// The initial view and "Reset" fit this square (+-10 m) into the viewport.
const QRectF kHomeRect(-1000.0, -1000.0, 2000.0, 2000.0);
// A marker is 4 units (4 px while zoomed in); the tracked one three times as large.
const QRectF kMarkerRect(-2.0, -2.0, 4.0, 4.0);
constexpr double kTrackedScale = 3.0;
constexpr double kWheelZoomOut = 0.8;
// A press this close to a drawn scanner's point (in pixels) is on it.
constexpr double kPickReachPixels = 6.0;
// Marker styles: 0..255 for an intensity, plain, tracked.
constexpr int kPlainStyle = 256;
constexpr int kTrackedStyle = 257;
constexpr int kStyleCount = 258;
const QColor kBackground(0xFC, 0xFC, 0xFC);
// The tracked sample: black with a white edge, a colour the intensity scale (blue, green,
// yellow, red) and the plain blue never take, visible on the light grid and among markers.
const QColor kTrackedFill(Qt::black);
const QColor kTrackedEdge(Qt::white);

// Every figure the panel shows carries its unit.
QString formatMetres(double value) {
    return QStringLiteral("%1 m").arg(value, 0, 'f', 2);
}

QString formatPosition(double x, double y) {
    return QStringLiteral("(%1, %2) m").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
}

}  // namespace

LaserScanView::LaserScanView(QWidget *parent)
    : LaserScanView(parent, DeviceListDiscovery::product()) {}

LaserScanView::LaserScanView(QWidget *parent, DeviceListDiscovery discovery)
    : QGraphicsView(parent),
      form(new Ui::LaserScanView),
      gridGroup(new QGraphicsItemGroup),
      axesGroup(new QGraphicsItemGroup),
      footprintGroup(new QGraphicsItemGroup),
      scanGroup(new MarkerGroup(kMarkerRect, kStyleCount)) {
    // Pens and brushes are made once: an item handed the same shared data again skips it.
    for (int v = 0; v < 256; ++v) {
        const QColor colour = intensityColor(static_cast<uint8_t>(v));
        scanGroup->setStyle(v, QPen(colour), QBrush(colour, Qt::SolidPattern));
    }
    scanGroup->setStyle(kPlainStyle, QPen(Qt::blue), QBrush(Qt::blue, Qt::SolidPattern));
    scanGroup->setStyle(kTrackedStyle, QPen(kTrackedEdge, 0),
                        QBrush(kTrackedFill, Qt::SolidPattern));

    form->setupUi(this, std::move(discovery));
    form->label->hide();

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    form->logTextBrowser->viewport()->setAutoFillBackground(false);
    form->logTextBrowser->hide();

    setTransformationAnchor(QGraphicsView::NoAnchor);
    // Every item of the scene sets its own pen and brush before it draws, and none is
    // antialiased; saving the painter's state around each of thousands of markers and widening
    // exposed areas for antialiasing would only cost time.
    setOptimizationFlags(QGraphicsView::DontSavePainterState |
                         QGraphicsView::DontAdjustForAntialiasing);

    // A scanner that discovery cannot reach, by its address.
    new AddScannerAction(this, form->widget, form->deviceListScrollArea->viewport());
    // Under the device list: why no newer-family scanner can appear, when that is so.
    form->verticalLayout->addWidget(new DiscoveryNotice(form->widget, this));

    buildScene();
    robot_ = new RobotView(scene(), footprintGroup, this);
    robot_->attachList(form->widget);
    connect(robot_, &RobotView::drawn, this, &LaserScanView::updatePanelsOver);
    // A robot opened (its footprint, axes and names), a scanner's trouble shown by its name, its
    // axes and name moved or restyled: the panels show them beneath too.
    const auto allPanels = [this] { updatePanels(~0u); };
    connect(robot_, &RobotView::robotOpened, this, allPanels);
    connect(robot_, &RobotView::scannersChanged, this, allPanels);
    connect(robot_, &RobotView::markingsChanged, this, allPanels);
    connect(robot_, &RobotView::message, this,
            [this](QtMsgType level, const QString &text) { onMessageEvent(level, text, false); });

    // The drawn scan dimmed, with its age, once no newer one comes or its stream ended.
    staleScan = new StaleScanMarker(
        [this](bool dimmed) {
            scanGroup->setDimmed(dimmed);
            updatePanels(~0u);  // the panels show the markers beneath them too
        },
        [this] { clearTrackedPointLabels(); }, this);
    form->verticalLayout->addWidget(staleScan);
    connect(form->widget, &DeviceListView::itemDeactivated, staleScan,
            &StaleScanMarker::streamEnded);
    // Under the device list: a recording to play, once one is opened or dropped.
    auto *playback = new PlaybackRow(form->widget, this, this);
    connect(playback, &PlaybackRow::scanPlayed, this, &LaserScanView::updateLaserScan);
    connect(playback, &PlaybackRow::playbackEnded, this, &LaserScanView::streamEnded);
    form->verticalLayout->insertWidget(
        form->verticalLayout->indexOf(form->deviceListScrollArea) + 1, playback);
    // Under "Tracked Point": the streaming scanner's health, and recording it into a file.
    auto *health = new StreamHealthPanel(form->widget, this);
    health->setAutoFillBackground(true);  // opaque: it needs no picture of the scan beneath
    form->verticalLayout_2->insertWidget(form->verticalLayout_2->indexOf(form->groupBox_4) + 1,
                                         health);
    auto *recording = new RecordingPanel(form->widget, this);
    recording->setAutoFillBackground(true);  // opaque: it needs no picture of the scan beneath
    form->verticalLayout_2->insertWidget(form->verticalLayout_2->indexOf(health) + 1, recording);
    // At the bottom left, once a robot is opened: aligning its scanners' poses.
    auto *alignment = new AlignmentPanel(this);
    alignment->setAutoFillBackground(true);  // opaque: it needs no picture of the scan beneath
    form->verticalLayout->addWidget(alignment, 0, Qt::AlignLeft);
    alignment->attachRobot(robot_);

    panels = {form->deviceListScrollArea, form->logTextBrowser, form->label, form->groupBox,
              form->groupBox_2,           form->groupBox_4};
    for (QWidget *panel : panels)
        panel->installEventFilter(this);
    setRenderCaching(true);

    connect(form->widget, SIGNAL(messageEvent(QtMsgType, QString, bool)), this,
            SLOT(onMessageEvent(QtMsgType, QString, bool)));
    connect(form->widget, SIGNAL(laserScanReceived(std::shared_ptr<LaserScan>)), this,
            SLOT(updateLaserScan(std::shared_ptr<LaserScan>)));
    // The streaming row is scrolled into view in a list longer than the window.
    connect(form->widget, &DeviceListView::itemActivated, this, [this] {
        if (QWidget *row = form->widget->activeItem())
            form->deviceListScrollArea->ensureWidgetVisible(row, 0, 0);
    });
    connect(form->lockGridCheckBox, SIGNAL(toggled(bool)), this, SLOT(setLockGrid(bool)));
    connect(form->showAxisCheckBox, SIGNAL(toggled(bool)), this, SLOT(setShowAxes(bool)));
    connect(form->trackMouseCheckBox, SIGNAL(toggled(bool)), this, SLOT(setTrackMouse(bool)));
    connect(form->renderIntensityCheckBox, SIGNAL(toggled(bool)), this,
            SLOT(setRenderIntensities(bool)));
    connect(form->resetViewButton, SIGNAL(clicked(bool)), this, SLOT(resetView()));

    new QShortcut(QKeySequence(Qt::Key_PageUp), this, SLOT(rotateCounterclockwise()), nullptr,
                  Qt::WindowShortcut);
    new QShortcut(QKeySequence(Qt::Key_PageDown), this, SLOT(rotateClockwise()), nullptr,
                  Qt::WindowShortcut);
    new QShortcut(QKeySequence(Qt::Key_Home), this, SLOT(resetView()), nullptr, Qt::WindowShortcut);
}

LaserScanView::~LaserScanView() {
    delete form;
    laserScan.reset();
}

void LaserScanView::buildScene() {
    auto *scene = new QGraphicsScene(this);
    // Every marker moves on every scan; keeping a spatial index up to date would cost more
    // than it saves.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    scene->setBackgroundBrush(QBrush(kBackground));

    QPen gridPen(QBrush(Qt::gray, Qt::SolidPattern), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    gridPen.setCosmetic(true);
    for (int k = -kGridHalfSpan; k <= kGridHalfSpan; k += kGridStep) {
        auto *horizontal = new QGraphicsLineItem(-kGridHalfSpan, k, kGridHalfSpan, k);
        horizontal->setPen(gridPen);
        gridGroup->addToGroup(horizontal);
        auto *vertical = new QGraphicsLineItem(k, -kGridHalfSpan, k, kGridHalfSpan);
        vertical->setPen(gridPen);
        gridGroup->addToGroup(vertical);
    }
    // Invisible, but it widens the grid's (and so the scene's) bounds to +-150 m, which leaves
    // room to pan and zoom out beyond the grid.
    auto *extent = new QGraphicsRectItem(-15000.0, -15000.0, 30000.0, 30000.0);
    extent->hide();
    gridGroup->addToGroup(extent);

    auto *xAxis = new QGraphicsLineItem(0.0, 0.0, 100.0, 0.0);
    xAxis->setPen(QPen(QBrush(Qt::red, Qt::SolidPattern), 0));
    axesGroup->addToGroup(xAxis);
    auto *yAxis = new QGraphicsLineItem(0.0, 0.0, 0.0, -100.0);
    yAxis->setPen(QPen(QBrush(Qt::green, Qt::SolidPattern), 0));
    axesGroup->addToGroup(yAxis);
    auto *origin = new QGraphicsEllipseItem(-6.0, -6.0, 12.0, 12.0);
    origin->setPen(QPen(Qt::darkGray));
    origin->setBrush(QBrush(Qt::darkGray, Qt::SolidPattern));
    axesGroup->addToGroup(origin);

    // The grid and axes groups only hold their children; they draw nothing themselves. The
    // scan group draws its markers while caching is on.
    for (QGraphicsItemGroup *group : {gridGroup, axesGroup})
        group->setFlag(QGraphicsItem::ItemHasNoContents);
    backdrop = std::make_unique<ScanBackdrop>(
        kBackground, std::vector<QGraphicsItemGroup *>{gridGroup, axesGroup});

    // Markers are drawn over the robot's footprint, the footprint over the axes, which are over
    // the grid: the backdrop holds the grid and the axes, and all else is drawn over it.
    scene->addItem(gridGroup);
    scene->addItem(axesGroup);
    scene->addItem(footprintGroup);
    scene->addItem(scanGroup);
    setScene(scene);
}

void LaserScanView::onMessageEvent(QtMsgType level, QString message, bool append) {
    standard_error_log::write(level, message, append);
    QTextBrowser *log = form->logTextBrowser;
    if (level == kErrorMessage)
        log->setTextColor(Qt::red);
    else if (level == QtInfoMsg)
        log->setTextColor(Qt::blue);

    if (append) {
        log->moveCursor(QTextCursor::End);
        log->insertPlainText(message);
    } else {
        log->append(QStringLiteral("[") + QTime::currentTime().toString(Qt::TextDate) +
                    QStringLiteral("]") + QStringLiteral(": ") + message);
    }
}

void LaserScanView::streamEnded() {
    staleScan->streamEnded();
}

void LaserScanView::updateLaserScan(std::shared_ptr<LaserScan> laser_scan) {
    laserScan = std::move(laser_scan);
    staleScan->scanArrived();
    drawLaserScan();
}

void LaserScanView::clearTrackedPointLabels() {
    form->trackedPointPositionLabel->setText(QStringLiteral("--"));
    form->trackedPointDistanceLabel->setText(QStringLiteral("--"));
    form->trackedPointIntensityLabel->setText(QStringLiteral("--"));
}

void LaserScanView::drawLaserScan() {
    if (!laserScan)
        return;
    const LaserScan &scan = *laserScan;
    const size_t count = scan.ranges.size();

    scanGroup->setCount(count);
    if (count == 0) {
        if (trackMouse)
            clearTrackedPointLabels();
        scanGroup->markersChanged();
        scanGroup->setExtent(QRectF());
        updatePanels(panelsOverMarkers);
        panelsOverMarkers = 0;
        return;
    }

    const int n = static_cast<int>(count);
    const double step =
        static_cast<double>((scan.angle_max - scan.angle_min) / static_cast<float>(n));

    // The tracked sample is the one in the mouse's direction from the sensor; it is chosen
    // again on every scan, so it follows both the mouse and the sensor's motion.
    int tracked = -1;
    if (trackMouse) {
        const QPointF mouse = mapToScene(lastMousePos);
        const double direction = std::atan2(-mouse.y(), mouse.x());
        const double index = (direction - scan.angle_min) / step;
        // Truncation toward zero: a direction less than one step before angle_min picks
        // sample 0. A NaN (zero-width sweep) fails both comparisons.
        if (index > -1.0 && index < static_cast<double>(n))
            tracked = static_cast<int>(index);
        else
            clearTrackedPointLabels();
    }

    // The view's zoom factor, whatever its rotation. Markers keep their size on the screen
    // while zoomed in and their size in the scene while zoomed out.
    const double zoom = transform().map(QLineF(0.0, 0.0, 1.0, 0.0)).length();
    const double plainScale = zoom < 1.0 ? 1.0 : 1.0 / zoom;
    const double trackedScale = zoom < 1.0 ? kTrackedScale : kTrackedScale / zoom;
    // Intensities are either absent (empty) or one per sample; a scan with fewer than one per
    // sample is treated as having none rather than read past its end.
    const bool haveIntensities = scan.intensities.size() >= count;
    const bool coloured = renderIntensities && haveIntensities;

    // Where the panels lie over the viewport, for telling which of them have markers under
    // them (they are repainted only then, or when they change themselves).
    const QTransform toViewport = viewportTransform();
    std::array<QRectF, std::tuple_size<decltype(panels)>::value> panelRects;
    unsigned shownPanels = 0;
    QRectF panelBounds;
    for (size_t p = 0; p < panels.size(); ++p) {
        if (renderCaching && panels[p]->isVisible()) {
            panelRects[p] = QRectF(panels[p]->geometry().translated(-viewport()->pos()));
            panelBounds |= panelRects[p];
            shownPanels |= 1u << p;
        }
    }
    unsigned overMarkers = 0;
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    bool anyShown = false;

    MarkerGroup::Marker *markers = scanGroup->markers();
    for (int i = 0; i < n; ++i) {
        MarkerGroup::Marker &marker = markers[i];
        const double angle = i * step + scan.angle_min;
        const double range = scan.ranges[static_cast<size_t>(i)];
        // No return (0), beyond range (+infinity) and anything else without a finite
        // position (NaN) is not drawn.
        if (range == 0.0 || !std::isfinite(range)) {
            if (i == tracked)
                clearTrackedPointLabels();
            marker.visible = false;
            continue;
        }
        const double x = std::cos(angle) * range;
        const double y = std::sin(angle) * range;

        int style = kPlainStyle;
        double scale = plainScale;
        if (i == tracked) {
            style = kTrackedStyle;
            scale = trackedScale;
            form->trackedPointPositionLabel->setText(formatPosition(x, y));
            form->trackedPointDistanceLabel->setText(formatMetres(std::sqrt(y * y + x * x)));
            form->trackedPointIntensityLabel->setText(
                haveIntensities ? QString::number(scan.intensities[static_cast<size_t>(i)])
                                : QStringLiteral("--"));
        } else if (coloured) {
            style = scan.intensities[static_cast<size_t>(i)];
        }
        const QPointF pos(kUnitsPerMetre * x, -kUnitsPerMetre * y);
        marker.pos = pos;
        marker.scale = scale;
        marker.style = style;
        marker.visible = true;

        const double reach = MarkerGroup::kMarkerReach * scale;
        if (!anyShown) {
            left = right = pos.x();
            top = bottom = pos.y();
            anyShown = true;
        }
        left = std::min(left, pos.x() - reach);
        right = std::max(right, pos.x() + reach);
        top = std::min(top, pos.y() - reach);
        bottom = std::max(bottom, pos.y() + reach);
        if (shownPanels) {
            const QPointF at = toViewport.map(pos);
            const double r = reach * zoom + MarkerGroup::kPixelSlack;
            const QRectF square(at.x() - r, at.y() - r, 2 * r, 2 * r);
            if (square.intersects(panelBounds)) {
                for (size_t p = 0; p < panelRects.size(); ++p) {
                    if ((shownPanels & (1u << p)) && square.intersects(panelRects[p]))
                        overMarkers |= 1u << p;
                }
            }
        }
    }
    scanGroup->markersChanged();
    scanGroup->setExtent(anyShown ? QRectF(left, top, right - left, bottom - top) : QRectF());
    if (staleScan->isStale())
        clearTrackedPointLabels();  // an old scan's point is not where the sensor sees now
    // A panel over markers that moved, appeared or went is drawn again over the new picture.
    updatePanels(overMarkers | panelsOverMarkers);
    panelsOverMarkers = overMarkers;
}

bool LaserScanView::FrameKey::operator==(const FrameKey &other) const {
    return view == other.view && grid == other.grid && gridVisible == other.gridVisible &&
           axesVisible == other.axesVisible && size == other.size && origin == other.origin;
}

LaserScanView::FrameKey LaserScanView::frameKey() const {
    FrameKey key;
    key.view = viewportTransform();
    key.grid = gridGroup->sceneTransform();
    key.gridVisible = gridGroup->isVisible();
    key.axesVisible = axesGroup->isVisible();
    key.size = viewport()->size();
    key.origin = viewport()->mapTo(window(), QPoint());
    return key;
}

void LaserScanView::setRenderCaching(bool enabled) {
    renderCaching = enabled;
    backdrop->setEnabled(enabled);
    scanGroup->setBatched(enabled);
    // An opaque panel keeps the viewport from repainting under it; it then paints what lies
    // there itself (paintUnderPanel) before its own contents.
    for (QWidget *panel : panels)
        panel->setAttribute(Qt::WA_OpaquePaintEvent, enabled);
    // The backdrop covers every pixel of the viewport, so the widget's own background fill
    // before each paint would be painted over at once.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, enabled);
    watchWindow();
    lastFrame = frameKey();
    panelsOverMarkers = 0;
    scene()->update();
    viewport()->update();
    updatePanels(~0u);
}

void LaserScanView::updatePanelsOver(const QRectF &sceneRect) {
    if (!renderCaching)
        return;
    const QRectF area = viewportTransform().mapRect(sceneRect).adjusted(
        -MarkerGroup::kPixelSlack, -MarkerGroup::kPixelSlack, MarkerGroup::kPixelSlack,
        MarkerGroup::kPixelSlack);
    unsigned which = 0;
    for (size_t p = 0; p < panels.size(); ++p) {
        if (panels[p]->isVisible() &&
            area.intersects(QRectF(panels[p]->geometry().translated(-viewport()->pos()))))
            which |= 1u << p;
    }
    updatePanels(which);
}

void LaserScanView::updatePanels(unsigned which) {
    for (size_t p = 0; p < panels.size(); ++p) {
        if (which & (1u << p))
            panels[p]->update();
    }
}

// The window is repainted on an update request; before that, a changed view (zoom, turn, pan,
// grid, axes, size) marks every panel for repainting, since the picture under each changed.
void LaserScanView::watchWindow() {
    QWidget *w = window();
    if (w == watchedWindow)
        return;
    if (watchedWindow)
        watchedWindow->removeEventFilter(this);
    watchedWindow = w;
    w->installEventFilter(this);
}

const QImage &LaserScanView::backdropImage() {
    return backdrop->image(viewportTransform(), viewport()->mapTo(window(), QPoint()),
                           window()->size(), static_cast<int>(renderHints()), windowFormat);
}

void LaserScanView::drawBackground(QPainter *painter, const QRectF &rect) {
    if (!renderCaching) {
        QGraphicsView::drawBackground(painter, rect);
        return;
    }
    // The window's backing store, where the painter's engine draws.
    QPaintDevice *target = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    if (target && target->devType() == QInternal::Image)
        windowFormat = static_cast<const QImage *>(target)->format();
    const QImage &image = backdropImage();
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    const QRect area(QPoint(0, 0), viewport()->size());
    const QPoint origin = viewport()->mapTo(window(), QPoint());
    // Where the repaint is clipped to more than one rectangle (the opaque panels are cut out
    // of it), the raster engine blends the image span by span, handing the spans to its thread
    // pool; clipped to one rectangle, it copies lines. So the image goes out one rectangle of
    // the clip at a time.
    const QTransform toDevice = painter->deviceTransform();
    const QRegion clip = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
    if (toDevice.type() <= QTransform::TxTranslate && !painter->hasClipping() &&
        clip.rectCount() > 1) {
        const QPoint shift(qRound(toDevice.dx()), qRound(toDevice.dy()));
        for (const QRect &deviceRect : clip) {
            const QRect part = deviceRect.translated(-shift) & area;
            if (part.isEmpty())
                continue;
            painter->setClipRect(part);
            painter->drawImage(part.topLeft(), image, part.translated(origin));
        }
        painter->setClipping(false);
    } else {
        painter->drawImage(area, image, area.translated(origin));
    }
    painter->restore();
}

void LaserScanView::paintUnderPanel(QWidget *panel, const QRegion &region) {
    const QPoint panelToViewport = panel->pos() - viewport()->pos();
    const QRegion under =
        region.translated(panelToViewport) & QRegion(QRect(QPoint(0, 0), viewport()->size()));
    if (under.isEmpty())
        return;
    const QImage &image = backdropImage();
    // The picture under the panel is made in a window-sized image, the way the viewport is
    // drawn into the window, so that it comes out the same as a repaint of the viewport.
    const QPoint origin = viewport()->mapTo(window(), QPoint());
    const QRect area = under.boundingRect().translated(origin);
    if (underPanel.size() != image.size())
        underPanel = QImage(image.size(), image.format());
    {
        QPainter painter(&underPanel);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), image, area);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHints(renderHints());
        // The rest of the scene in its stacking order (buildScene, ScannerLayer::restack). Only
        // the area under the panel is copied out: the robot's parts, drawn whole, are clipped
        // to it; the markers are culled to it instead (a clip would change how the painter
        // outlines them where their outline is thinner than a pixel).
        const QTransform view = viewportTransform();
        painter.setClipRect(area);
        paintItemTree(&painter, footprintGroup, view,
                      QTransform::fromTranslate(origin.x(), origin.y()));
        painter.setClipping(false);
        if (scanGroup->isVisible()) {
            scanGroup->paintMarkers(&painter, view,
                                    view.inverted().mapRect(QRectF(under.boundingRect())), origin);
        }
        painter.resetTransform();  // the clip is in the image's own coordinates
        painter.setClipRect(area);
        robot_->paintLayers(&painter, view, origin);
    }
    QPainter painter(panel);
    painter.setClipRegion(under.translated(-panelToViewport));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft() - origin - panelToViewport, underPanel, area);
}

bool LaserScanView::viewportEvent(QEvent *event) {
    switch (event->type()) {
        // The events that the view hands to the scene, where they look for the items under a
        // point: those items must stand where the markers are drawn.
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Gesture:
        case QEvent::GestureOverride:
            scanGroup->syncItems();
            break;
        default:
            break;
    }
    return QGraphicsView::viewportEvent(event);
}

bool LaserScanView::eventFilter(QObject *watched, QEvent *event) {
    if (renderCaching) {
        if (event->type() == QEvent::UpdateRequest && watched == watchedWindow) {
            const FrameKey key = frameKey();
            if (!(key == lastFrame)) {
                lastFrame = key;
                updatePanels(~0u);
            }
        } else if (event->type() == QEvent::Paint) {
            for (QWidget *panel : panels) {
                if (watched == panel) {
                    paintUnderPanel(panel, static_cast<QPaintEvent *>(event)->region());
                    break;
                }
            }
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

void LaserScanView::applyGridLock() {
    const double before = gridGroup->rotation();
    if (lockGrid) {
        const QTransform t = transform();
        gridGroup->setRotation(std::atan2(t.m21(), t.m11()) * 180.0 / kPi);
    } else {
        gridGroup->setRotation(0.0);
    }
    if (gridGroup->rotation() != before)
        repaintBackdrop();
}

// The grid and axes items have no contents of their own (the backdrop draws them), so the
// scene schedules no repaint when they turn or hide; without one the view would show the old
// picture until the next scan or view change.
void LaserScanView::repaintBackdrop() {
    viewport()->update();
}

void LaserScanView::setLockGrid(bool locked) {
    lockGrid = locked;
    applyGridLock();
}

void LaserScanView::setShowAxes(bool show) {
    if (axesGroup->isVisible() == show)
        return;
    axesGroup->setVisible(show);
    repaintBackdrop();
}

void LaserScanView::setTrackMouse(bool track) {
    trackMouse = track;
    if (!track)
        clearTrackedPointLabels();
}

void LaserScanView::setRenderIntensities(bool render) {
    renderIntensities = render;
}

// QGraphicsView::rotate turns clockwise on the screen for positive angles. A quarter turn maps
// the square grid onto itself, so the grid lock need not be applied again.
void LaserScanView::rotateCounterclockwise() {
    rotate(-90.0);
}

void LaserScanView::rotateClockwise() {
    rotate(90.0);
}

void LaserScanView::resetView() {
    resetTransform();
    applyGridLock();
    fitInView(kHomeRect, Qt::KeepAspectRatio);
    centerOn(0.0, 0.0);
}

void LaserScanView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        // On a drawn scanner's points: it is selected and dragged instead of turning the view.
        const double zoom = transform().map(QLineF(0.0, 0.0, 1.0, 0.0)).length();
        if (robot_->press(mapToScene(event->pos()), kPickReachPixels / zoom, event->modifiers())) {
            lastMousePos = event->pos();
            return;
        }
    }
    if (event->button() == Qt::LeftButton) {
        if (event->modifiers() & Qt::ShiftModifier)
            panning = true;
        else
            rotating = true;
    } else if (event->button() == Qt::MiddleButton) {
        panning = true;
    }
    lastMousePos = event->pos();
}

void LaserScanView::mouseReleaseEvent(QMouseEvent *) {
    robot_->release();
    rotating = false;
    panning = false;
}

void LaserScanView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->pos();
    const QPointF p = mapToScene(pos);
    form->cursorPositionLabel->setText(
        formatPosition(p.x() / kUnitsPerMetre, p.y() / -kUnitsPerMetre));
    form->cursorDistanceLabel->setText(
        formatMetres(std::sqrt(p.y() * p.y() + p.x() * p.x()) / kUnitsPerMetre));

    if (robot_->move(p)) {
        // A scanner is being dragged.
    } else if (panning) {
        if ((event->modifiers() & Qt::ShiftModifier) || (event->buttons() & Qt::MiddleButton)) {
            const QPointF q = mapToScene(lastMousePos);
            translate(p.x() - q.x(), p.y() - q.y());
        } else {
            // Shift was let go during a Shift-drag: the drag ends here.
            panning = false;
        }
    } else if (rotating) {
        // The pointer's turn about the centre of the view, counterclockwise positive, with y
        // pointing up; the scene turns with it.
        const int w = width() / 2;
        const int h = height() / 2;
        const int prevX = lastMousePos.x() - w;
        const int prevY = h - lastMousePos.y();
        const int curX = pos.x() - w;
        const int curY = h - pos.y();
        const double angle =
            std::atan2(static_cast<double>(prevX) * curY - static_cast<double>(prevY) * curX,
                       static_cast<double>(prevX) * curX + static_cast<double>(prevY) * curY);
        rotate(-angle * 180.0 / kPi);
        applyGridLock();
    }
    lastMousePos = pos;
}

void LaserScanView::wheelEvent(QWheelEvent *event) {
    // The wheel's delta along its dominant direction, as the classic single-axis delta.
    const QPoint angle = event->angleDelta();
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    // Touchpads send events without any turn at the start and end of a gesture; they must
    // not zoom.
    if (delta == 0)
        return;
    if (delta < 0)
        scale(kWheelZoomOut, kWheelZoomOut);
    else
        scale(1.0 / kWheelZoomOut, 1.0 / kWheelZoomOut);
}

void LaserScanView::showEvent(QShowEvent *) {
    watchWindow();
    // The program has one scan view; its first show sets up the view once it has its size.
    static bool shown = false;
    if (shown)
        return;
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setAttribute(Qt::WA_MouseTracking);
    resetTransform();
    applyGridLock();
    fitInView(kHomeRect, Qt::KeepAspectRatio);
    centerOn(0.0, 0.0);
    shown = true;
}

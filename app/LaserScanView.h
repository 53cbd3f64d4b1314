#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

#include "core/LaserScan.h"
#include "gui/devices/DeviceListDiscovery.h"

class MarkerGroup;
class RobotView;
class StaleScanMarker;
class QGraphicsItemGroup;
class ScanBackdrop;

namespace Ui {
struct LaserScanView;
}

// Draws the most recent scan as small square markers over a metric grid (one scene unit is one
// centimetre, sensor y up on the screen) and carries the floating side panel with the device
// list, the hidden log pane and the view controls.
class LaserScanView : public QGraphicsView {
    Q_OBJECT

public:
    explicit LaserScanView(QWidget *parent = nullptr);
    // The device list discovers scanners with `discovery`; tests hand in one that stays off
    // the network.
    LaserScanView(QWidget *parent, DeviceListDiscovery discovery);
    ~LaserScanView() override;

    // On (the default): the background, grid and axes come from an image drawn once per view
    // change, the markers are drawn by their group in one pass, and the floating side panels
    // are repainted only when they or what lies under them changed. Off: every item draws
    // itself as the scene would and the panels are repainted with every scan, the reference
    // picture that the cached one is compared with. The picture is the same either way.
    void setRenderCaching(bool enabled);

    // The scanners drawn beside the single stream: a robot's, and the Ctrl+clicked rows'
    // (RobotView.h: selection, poses, the mouse on their points).
    RobotView *robot() const { return robot_; }

public:
    // The scans drawn came from a stream that has ended (a live row, or a played recording):
    // the drawn scan is marked old.
    void streamEnded();

public slots:
    void onMessageEvent(QtMsgType level, QString message, bool append);
    void updateLaserScan(std::shared_ptr<LaserScan> laser_scan);
    void setLockGrid(bool locked);
    void setShowAxes(bool show);
    void setTrackMouse(bool track);
    void setRenderIntensities(bool render);
    void rotateCounterclockwise();
    void rotateClockwise();
    void resetView();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildScene();
    void drawLaserScan();
    void applyGridLock();
    void repaintBackdrop();
    void clearTrackedPointLabels();
    void watchWindow();
    void paintUnderPanel(QWidget *panel, const QRegion &region);
    void updatePanels(unsigned which);
    // Repaints the panels over `sceneRect`, where something was drawn.
    void updatePanelsOver(const QRectF &sceneRect);
    const QImage &backdropImage();

    // What the viewport's picture depends on besides the markers; a change repaints the
    // panels too.
    struct FrameKey {
        QTransform view;
        QTransform grid;
        bool gridVisible = false;
        bool axesVisible = false;
        QSize size;
        QPoint origin;
        bool operator==(const FrameKey &other) const;
    };
    FrameKey frameKey() const;

    Ui::LaserScanView *form;
    QGraphicsItemGroup *gridGroup;
    QGraphicsItemGroup *axesGroup;
    QGraphicsItemGroup *footprintGroup;
    MarkerGroup *scanGroup;
    RobotView *robot_ = nullptr;
    StaleScanMarker *staleScan = nullptr;  // dims scanGroup while the drawn scan is old
    QPoint lastMousePos;
    bool rotating = false;
    bool panning = false;
    bool lockGrid = true;
    bool trackMouse = false;
    bool renderIntensities = false;
    std::shared_ptr<LaserScan> laserScan;

    bool renderCaching = false;
    std::unique_ptr<ScanBackdrop> backdrop;
    // The format of the window's backing store, as the last repaint of the viewport found it.
    QImage::Format windowFormat = QImage::Format_ARGB32_Premultiplied;
    // The widgets that float over the viewport (the form's top-level widgets).
    std::array<QWidget *, 6> panels{};
    // Bit i: markers were under panels[i] when the last scan was drawn.
    unsigned panelsOverMarkers = 0;
    FrameKey lastFrame;
    // Where the picture under a panel is made (window-sized, reused).
    QImage underPanel;
    QPointer<QWidget> watchedWindow;
};

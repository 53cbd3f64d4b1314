#pragma once

#include <QBrush>
#include <QGraphicsView>
#include <QPen>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

#include "core/LaserScan.h"
#include "gui/devices/DeviceListDiscovery.h"

class QGraphicsItemGroup;
class QGraphicsRectItem;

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

private:
    void buildScene();
    void drawLaserScan();
    void applyGridLock();
    void clearTrackedPointLabels();

    Ui::LaserScanView *form;
    QGraphicsItemGroup *gridGroup;
    QGraphicsItemGroup *axesGroup;
    QGraphicsItemGroup *scanGroup;
    QPoint lastMousePos;
    bool rotating = false;
    bool panning = false;
    bool lockGrid = true;
    bool trackMouse = false;
    bool renderIntensities = false;
    std::shared_ptr<LaserScan> laserScan;

    // The markers in scanGroup's child order (marker i draws sample i), so that a draw does not
    // have to ask the group for its children.
    std::vector<QGraphicsRectItem *> markers;
    // The style each marker was last given (kNoStyle, the tracked or plain one, or an
    // intensity), so that a marker whose style stays is not handed its pen and brush again.
    std::vector<int> markerStyles;
    // Pens and brushes are built once; handing the same shared data to a marker that already
    // has it makes the marker skip the change.
    QPen plainPen;
    QBrush plainBrush;
    QPen trackedPen;
    QBrush trackedBrush;
    std::array<QPen, 256> intensityPens;
    std::array<QBrush, 256> intensityBrushes;
};

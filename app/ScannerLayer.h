#pragma once

#include <QBrush>
#include <QColor>
#include <QGraphicsItem>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

#include <memory>

#include "core/connections/ScannerStreamSet.h"
#include "core/robot/Pose.h"

class QGraphicsItemGroup;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;

// One scanner of the robot in the scan view: its newest points placed in the parent frame by
// its mounting pose, the returns its filters drop drawn faint, its own small axes at its
// origin and its name beside them. The markers' rectangles are made in scene coordinates when
// a scan arrives or the pose changes (and again only when the zoom changes their size), so
// that painting is two fills of upright rectangles, the painter's fast case.
class ScannerLayer : public QGraphicsItem {
public:
    ScannerLayer(const QString &name, const QColor &colour);

    const QString &name() const { return name_; }
    const QColor &colour() const { return colour_; }

    void setFrame(std::shared_ptr<const ScannerStreamSet::Frame> frame);
    // Moves the points, axes and name at once, without waiting for a scan.
    void setPose(const robot::Pose &pose);
    const robot::Pose &pose() const { return pose_; }
    // Selected for alignment: larger markers, axes drawn thick, its name in bold, drawn over
    // the others.
    void setHighlighted(bool on);
    bool isHighlighted() const { return highlighted_; }
    // Empty while the scanner streams; else what is wrong ("stream stalled: ..."), shown by its
    // name, with its last points dimmed.
    void setTrouble(const QString &trouble);
    const QString &trouble() const { return trouble_; }

    // Whether a drawn return lies within `reach` (scene units) of `scenePoint`.
    bool hits(const QPointF &scenePoint, double reach) const;
    // Returns drawn now.
    int pointCount() const { return static_cast<int>(frame_ ? frame_->kept.size() / 2 : 0); }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

private:
    void placePoints();
    void makeRects(double side);
    void updateLabel();
    void restack();

    const QString name_;
    const QColor colour_;
    const QBrush brush_;
    const QBrush dimBrush_;    // while in trouble
    const QBrush faintBrush_;  // the returns the filters drop
    robot::Pose pose_;
    QTransform toScene_;  // the pose, from the scanner's frame (metres) to scene units
    bool highlighted_ = false;
    QString trouble_;
    std::shared_ptr<const ScannerStreamSet::Frame> frame_;
    // The frame's returns in scene units, kept and dropped.
    QVector<QPointF> keptAt_, droppedAt_;
    double side_ = 4.0;  // of a marker, in scene units, for the zoom last painted at
    QVector<QRectF> kept_, dropped_;
    QRectF extent_;
    QGraphicsItemGroup *mount_;  // at the pose: the axes and the name
    QGraphicsLineItem *xAxis_;
    QGraphicsLineItem *yAxis_;
    QGraphicsSimpleTextItem *label_;
};

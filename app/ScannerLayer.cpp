#include "app/ScannerLayer.h"

#include <QFont>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// One scene unit is one centimetre, y down on the screen.
constexpr double kUnitsPerMetre = 100.0;
// A scanner's own axes: 30 cm, a third of the parent frame's.
constexpr double kAxisLength = 30.0;
// Markers are 4 units (4 px while zoomed in), as the single stream's.
constexpr double kMarkerSide = 4.0;
constexpr double kHighlightScale = 1.75;

QColor mixed(const QColor &colour, int parts) {
    const QColor background(0xFC, 0xFC, 0xFC);
    const auto mix = [parts](int c, int b) { return (c + parts * b) / (parts + 1); };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                  mix(colour.blue(), background.blue()));
}

}  // namespace

ScannerLayer::ScannerLayer(const QString &name, const QColor &colour)
    : name_(name),
      colour_(colour),
      brush_(colour, Qt::SolidPattern),
      dimBrush_(mixed(colour, 2), Qt::SolidPattern),
      faintBrush_(mixed(colour, 4), Qt::SolidPattern),
      mount_(new QGraphicsItemGroup(this)),
      xAxis_(new QGraphicsLineItem(0.0, 0.0, kAxisLength, 0.0)),
      yAxis_(new QGraphicsLineItem(0.0, 0.0, 0.0, -kAxisLength)),
      label_(new QGraphicsSimpleTextItem) {
    mount_->setFlag(QGraphicsItem::ItemHasNoContents);
    mount_->addToGroup(xAxis_);
    mount_->addToGroup(yAxis_);
    mount_->addToGroup(label_);
    label_->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    // Beyond the tip of its x axis: scanners mounted side by side face apart, so their names
    // do too.
    label_->setPos(kAxisLength * 1.2, 0.0);
    setHighlighted(false);
    updateLabel();
    setPose(robot::Pose());
}

void ScannerLayer::setFrame(std::shared_ptr<const ScannerStreamSet::Frame> frame) {
    frame_ = std::move(frame);
    placePoints();
}

void ScannerLayer::setPose(const robot::Pose &pose) {
    pose_ = pose;
    // The pose's map from the scanner's frame into the parent's, in scene units (y down); a
    // scanner mounted upside down (roll pi) mirrors its sweep.
    const robot::Transform t = pose.transform();
    toScene_ = QTransform(t.r[0][0], -t.r[1][0], -t.r[0][1], t.r[1][1], kUnitsPerMetre * t.t[0],
                          -kUnitsPerMetre * t.t[1]);
    mount_->setTransform(toScene_);
    placePoints();
}

void ScannerLayer::placePoints() {
    const auto place = [this](const std::vector<float> &xy, QVector<QPointF> &at) {
        at.resize(static_cast<int>(xy.size() / 2));
        for (int i = 0; i < at.size(); ++i) {
            at[i] = toScene_.map(QPointF(kUnitsPerMetre * xy[2 * static_cast<size_t>(i)],
                                         -kUnitsPerMetre * xy[2 * static_cast<size_t>(i) + 1]));
        }
    };
    if (frame_) {
        place(frame_->kept, keptAt_);
        place(frame_->dropped, droppedAt_);
    } else {
        keptAt_.clear();
        droppedAt_.clear();
    }
    prepareGeometryChange();
    makeRects(side_);
    update();
}

// The extent does not depend on the markers' size (at most kMarkerSide, highlighted or not,
// is allowed for), so a new size made while painting changes no geometry.
void ScannerLayer::makeRects(double side) {
    side_ = side;
    const double s = highlighted_ ? side * kHighlightScale : side;
    const QPointF origin = toScene_.map(QPointF());
    double left = origin.x() - kAxisLength, right = origin.x() + kAxisLength;
    double top = origin.y() - kAxisLength, bottom = origin.y() + kAxisLength;
    const auto fill = [&](const QVector<QPointF> &at, QVector<QRectF> &rects) {
        rects.resize(at.size());
        for (int i = 0; i < at.size(); ++i) {
            const QPointF &p = at[i];
            rects[i] = QRectF(p.x() - s / 2, p.y() - s / 2, s, s);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    };
    fill(keptAt_, kept_);
    fill(droppedAt_, dropped_);
    const double pad = kMarkerSide * kHighlightScale;
    extent_ = QRectF(left - pad, top - pad, right - left + 2 * pad, bottom - top + 2 * pad);
}

void ScannerLayer::setHighlighted(bool on) {
    highlighted_ = on;
    QPen x(QBrush(Qt::red, Qt::SolidPattern), on ? 3 : 0);
    x.setCosmetic(true);
    QPen y(QBrush(Qt::green, Qt::SolidPattern), on ? 3 : 0);
    y.setCosmetic(true);
    xAxis_->setPen(x);
    yAxis_->setPen(y);
    QFont font = label_->font();
    font.setBold(on);
    label_->setFont(font);
    restack();
    makeRects(side_);
    update();
}

void ScannerLayer::setTrouble(const QString &trouble) {
    if (trouble == trouble_) {
        return;
    }
    trouble_ = trouble;
    updateLabel();
    restack();
    update();
}

// A scanner in trouble, whose points are old, under those that stream (selected or not), so
// that its faded walls never hide live ones; else the selected scanner over the others. All
// lie over the scan view's own layers (grid, axes, footprint and markers, at 0), which the view
// draws in that order.
void ScannerLayer::restack() {
    setZValue(!trouble_.isEmpty() ? 1 : highlighted_ ? 3 : 2);
}

void ScannerLayer::updateLabel() {
    label_->setText(trouble_.isEmpty() ? name_ : name_ + QStringLiteral(": ") + trouble_);
    label_->setBrush(QBrush(trouble_.isEmpty() ? colour_.darker(130) : QColor(0xB0, 0, 0)));
}

bool ScannerLayer::hits(const QPointF &scenePoint, double reach) const {
    const double r2 = reach * reach;
    for (const QPointF &p : keptAt_) {
        const double dx = p.x() - scenePoint.x(), dy = p.y() - scenePoint.y();
        if (dx * dx + dy * dy <= r2) {
            return true;
        }
    }
    return false;
}

QRectF ScannerLayer::boundingRect() const {
    return extent_;
}

void ScannerLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
    // Markers keep their size on the screen while zoomed in and their size in the scene while
    // zoomed out; the rectangles are made again only when that size changes.
    const double zoom = painter->worldTransform().map(QLineF(0.0, 0.0, 1.0, 0.0)).length();
    const double side = zoom < 1.0 ? kMarkerSide : kMarkerSide / zoom;
    if (std::abs(side - side_) > 1e-9 * side) {
        makeRects(side);
    }
    painter->setPen(Qt::NoPen);
    if (!dropped_.isEmpty()) {
        painter->setBrush(faintBrush_);
        painter->drawRects(dropped_.constData(), dropped_.size());
    }
    if (!kept_.isEmpty()) {
        painter->setBrush(trouble_.isEmpty() ? brush_ : dimBrush_);
        painter->drawRects(kept_.constData(), kept_.size());
    }
}

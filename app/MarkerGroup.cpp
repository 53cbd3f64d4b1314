#include "app/MarkerGroup.h"

#include <QGraphicsRectItem>
#include <QLineF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

// A third of the colour over the view's light background.
QColor faded(const QColor &colour) {
    const QColor background(0xFC, 0xFC, 0xFC);
    const auto mix = [](int c, int b) { return (c + 2 * b) / 3; };
    return QColor(mix(colour.red(), background.red()), mix(colour.green(), background.green()),
                  mix(colour.blue(), background.blue()));
}

}  // namespace

MarkerGroup::MarkerGroup(const std::vector<QGraphicsRectItem *> *markers) : markers_(markers) {
    setFlag(QGraphicsItem::ItemHasNoContents);
    // The exposed rectangle lets a partial repaint skip the markers outside it.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

void MarkerGroup::setBatched(bool batched) {
    if (batched == batched_) {
        return;
    }
    prepareGeometryChange();
    batched_ = batched;
    setFlag(QGraphicsItem::ItemHasNoContents, !batched);
    for (QGraphicsRectItem *marker : *markers_) {
        adopt(marker);
    }
    update();
}

void MarkerGroup::adopt(QGraphicsRectItem *marker) const {
    marker->setFlag(QGraphicsItem::ItemHasNoContents, batched_);
}

void MarkerGroup::setDimmed(bool dimmed) {
    if (dimmed == dimmed_) {
        return;
    }
    dimmed_ = dimmed;
    update();
}

void MarkerGroup::setExtent(const QRectF &extent) {
    if (extent == extent_) {
        return;
    }
    if (batched_) {
        prepareGeometryChange();
    }
    extent_ = extent;
}

QRectF MarkerGroup::boundingRect() const {
    return batched_ ? extent_ : QGraphicsItemGroup::boundingRect();
}

void MarkerGroup::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) {
    if (!batched_) {
        return;
    }
    // The group sits at the scene's origin untransformed: the painter's transform on entry is
    // the view's. A copy, since drawing the markers changes the painter's.
    const QTransform view = painter->worldTransform();
    paintMarkers(painter, view, option->exposedRect);
}

void MarkerGroup::paintMarkers(QPainter *painter, const QTransform &view, const QRectF &exposed,
                               QPoint origin) const {
    const bool placed = !origin.isNull();
    const QTransform toDevice = QTransform::fromTranslate(origin.x(), origin.y());
    const double zoom = view.map(QLineF(0.0, 0.0, 1.0, 0.0)).length();
    const double slack = zoom > 0.0 ? kPixelSlack / zoom : 0.0;
    // A repaint of the whole viewport usually exposes every marker.
    const bool cull = !exposed.contains(extent_);

    // Markers are drawn in runs: consecutive markers (in child order, so that the later one
    // still covers the earlier where they overlap) with the same scale, pen and brush go out
    // in one drawRects under the view's transform: each rectangle is the marker's own, scaled
    // and placed in the scene, and the pen's width is scaled with it. Where pen and brush share
    // their colour, the order of filling and outlining within a run shows nowhere.
    const QGraphicsRectItem *head = nullptr;
    double runScale = 1.0;
    runRects_.clear();
    const auto flush = [&] {
        if (runRects_.empty())
            return;
        QTransform transform = view;
        if (placed)
            transform *= toDevice;
        painter->setWorldTransform(transform);
        QPen pen = head->pen();
        pen.setWidthF(pen.widthF() * runScale);
        QBrush brush = head->brush();
        if (dimmed_) {
            pen.setColor(faded(pen.color()));
            brush.setColor(faded(brush.color()));
        }
        painter->setPen(pen);
        painter->setBrush(brush);
        if (runRects_.size() == 1 || pen.color() != brush.color() ||
            brush.style() != Qt::SolidPattern) {
            // Outlines of another colour than the fills: one drawRects would fill all before
            // outlining any, so each marker goes out on its own (the tracked one is such).
            for (const QRectF &rect : runRects_)
                painter->drawRect(rect);
        } else if (pen.widthF() * zoom >= 1.0) {
            painter->drawRects(runRects_.data(), static_cast<int>(runRects_.size()));
        } else {
            // An outline thinner than a device pixel is drawn translucent, and the outliner of
            // one drawRects call leaves out a pixel where one outline ends on another's start,
            // which a marker's own outline would blend again. The fills, opaque and of the
            // outline's colour, still go out in one call (an outline blended over its own
            // colour leaves it unchanged, so which comes first shows nowhere); the outlines one
            // at a time.
            painter->setPen(Qt::NoPen);
            painter->drawRects(runRects_.data(), static_cast<int>(runRects_.size()));
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            for (const QRectF &rect : runRects_)
                painter->drawRect(rect);
        }
        runRects_.clear();
    };
    for (const QGraphicsRectItem *marker : *markers_) {
        if (!marker->isVisible()) {
            continue;
        }
        const QPointF pos = marker->pos();
        const double scale = marker->scale();
        if (cull) {
            const double reach = kMarkerReach * scale + slack;
            if (pos.x() + reach < exposed.left() || pos.x() - reach > exposed.right() ||
                pos.y() + reach < exposed.top() || pos.y() - reach > exposed.bottom()) {
                continue;
            }
        }
        if (head && (scale != runScale || marker->pen() != head->pen() ||
                     marker->brush() != head->brush())) {
            flush();
            head = nullptr;
        }
        if (!head) {
            head = marker;
            runScale = scale;
        }
        const QRectF r = marker->rect();
        runRects_.push_back(QRectF(pos.x() + r.x() * scale, pos.y() + r.y() * scale,
                                   r.width() * scale, r.height() * scale));
    }
    flush();
}

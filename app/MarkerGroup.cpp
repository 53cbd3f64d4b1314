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

MarkerGroup::MarkerGroup(const QRectF &markerRect, int styles)
    : markerRect_(markerRect),
      pens_(static_cast<size_t>(styles)),
      brushes_(static_cast<size_t>(styles)) {
    setFlag(QGraphicsItem::ItemHasNoContents);
    // The exposed rectangle lets a partial repaint skip the markers outside it.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

void MarkerGroup::setStyle(int style, const QPen &pen, const QBrush &brush) {
    pens_[static_cast<size_t>(style)] = pen;
    brushes_[static_cast<size_t>(style)] = brush;
}

void MarkerGroup::setCount(size_t count) {
    if (count == items_.size()) {
        return;
    }
    // Last first: each item then leaves the end of the group's child list.
    while (!items_.empty()) {
        delete items_.back();
        items_.pop_back();
    }
    items_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto *item = new QGraphicsRectItem(markerRect_);
        item->setFlag(QGraphicsItem::ItemHasNoContents, batched_);
        addToGroup(item);
        items_.push_back(item);
    }
    markers_.assign(count, Marker());
    applied_.assign(count, Applied());
    stale_ = true;
}

void MarkerGroup::markersChanged() {
    stale_ = true;
    if (batched_) {
        // The items have no contents: nothing else tells the scene that the picture changed.
        update();
    } else {
        syncItems();
    }
}

void MarkerGroup::syncItems() {
    if (!stale_) {
        return;
    }
    stale_ = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        const Marker &marker = markers_[i];
        QGraphicsRectItem *item = items_[i];
        Applied &applied = applied_[i];
        if (applied.scale != marker.scale) {
            applied.scale = marker.scale;
            item->setScale(marker.scale);
        }
        if (applied.style != marker.style) {
            applied.style = marker.style;
            item->setPen(pens_[static_cast<size_t>(marker.style)]);
            item->setBrush(brushes_[static_cast<size_t>(marker.style)]);
        }
        item->setPos(marker.pos);
        item->setVisible(marker.visible);
    }
}

void MarkerGroup::setBatched(bool batched) {
    if (batched == batched_) {
        return;
    }
    // Unbatched, the items draw themselves.
    syncItems();
    prepareGeometryChange();
    batched_ = batched;
    setFlag(QGraphicsItem::ItemHasNoContents, !batched);
    for (QGraphicsRectItem *item : items_) {
        item->setFlag(QGraphicsItem::ItemHasNoContents, batched_);
    }
    update();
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
    int runStyle = -1;  // the run's first marker's style; none while the run is empty
    double runScale = 1.0;
    runRects_.clear();
    const auto flush = [&] {
        if (runRects_.empty())
            return;
        QTransform transform = view;
        if (placed)
            transform *= toDevice;
        painter->setWorldTransform(transform);
        QPen pen = pens_[static_cast<size_t>(runStyle)];
        pen.setWidthF(pen.widthF() * runScale);
        QBrush brush = brushes_[static_cast<size_t>(runStyle)];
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
    // Styles alike in pen and brush draw alike, and so go out in one run.
    const auto alike = [this](int a, int b) {
        return a == b || (pens_[static_cast<size_t>(a)] == pens_[static_cast<size_t>(b)] &&
                          brushes_[static_cast<size_t>(a)] == brushes_[static_cast<size_t>(b)]);
    };
    const QRectF &r = markerRect_;
    for (const Marker &marker : markers_) {
        if (!marker.visible) {
            continue;
        }
        const QPointF pos = marker.pos;
        const double scale = marker.scale;
        if (cull) {
            const double reach = kMarkerReach * scale + slack;
            if (pos.x() + reach < exposed.left() || pos.x() - reach > exposed.right() ||
                pos.y() + reach < exposed.top() || pos.y() - reach > exposed.bottom()) {
                continue;
            }
        }
        if (!runRects_.empty() && (scale != runScale || !alike(marker.style, runStyle))) {
            flush();
        }
        if (runRects_.empty()) {
            runStyle = marker.style;
            runScale = scale;
        }
        runRects_.push_back(QRectF(pos.x() + r.x() * scale, pos.y() + r.y() * scale,
                                   r.width() * scale, r.height() * scale));
    }
    flush();
}

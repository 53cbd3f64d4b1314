#include "app/MarkerGroup.h"

#include <QGraphicsRectItem>
#include <QLineF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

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
    // What the scene hands an unselected, enabled item that is neither hovered nor grabbed.
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_Enabled;
    const double zoom = view.map(QLineF(0.0, 0.0, 1.0, 0.0)).length();
    const double slack = zoom > 0.0 ? kPixelSlack / zoom : 0.0;
    // A repaint of the whole viewport usually exposes every marker.
    const bool cull = !exposed.contains(extent_);
    for (QGraphicsRectItem *marker : *markers_) {
        if (!marker->isVisible()) {
            continue;
        }
        if (cull) {
            const QPointF pos = marker->pos();
            const double reach = kMarkerReach * marker->scale() + slack;
            if (pos.x() + reach < exposed.left() || pos.x() - reach > exposed.right() ||
                pos.y() + reach < exposed.top() || pos.y() - reach > exposed.bottom()) {
                continue;
            }
        }
        // The same product, in the same order, as the scene forms for an item it draws.
        QTransform transform = marker->sceneTransform();
        transform *= view;
        if (placed) {
            transform *= toDevice;
        }
        painter->setWorldTransform(transform);
        marker->paint(painter, &option, nullptr);
    }
}

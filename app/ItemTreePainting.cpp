/*
 * Walks a graphics item tree depth first and paints each item before its children, without going
 * through a view.
 */
#include "app/ItemTreePainting.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTransform>

namespace {

void paintTree(QPainter *painter, QGraphicsItem *item, const QTransform &view,
               const QTransform &toDevice, const QStyleOptionGraphicsItem &option) {
    // Returning here skips the children too, whereas an item without contents is passed over alone
    // and its children are still painted.
    if (!item->isVisible())
        return;
    if (!(item->flags() & QGraphicsItem::ItemHasNoContents)) {
        // Qt applies the left factor first: item to viewport, then viewport to device.
        painter->setWorldTransform(item->deviceTransform(view) * toDevice);
        item->paint(painter, &option, nullptr);
    }
    // In stacking order, as the scene lists a parent's children.
    for (QGraphicsItem *child : item->childItems())
        paintTree(painter, child, view, toDevice, option);
}

}  // namespace

void paintItemTree(QPainter *painter, QGraphicsItem *item, const QTransform &view,
                   const QTransform &toDevice) {
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_Enabled;
    paintTree(painter, item, view, toDevice, option);
}

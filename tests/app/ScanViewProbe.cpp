#include "ScanViewProbe.h"

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QLineF>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

#include "app/LaserScanView.h"
#include "app/MarkerGroup.h"

namespace probe {
namespace {

enum class Layer { Grid, Axes, Scan };

// The scene's top-level groups told apart by what they hold: the scan group is the marker
// group, the axes group holds the origin's disc, the grid group is the other one. The order
// in which the scene lists its items is no help: without a spatial index it lists them in the
// order they reached its index, which is not their stacking order.
QGraphicsItemGroup *topLevelGroup(LaserScanView *view, Layer layer) {
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *group = qgraphicsitem_cast<QGraphicsItemGroup *>(item);
        if (!group || group->parentItem()) {
            continue;
        }
        const bool scan = dynamic_cast<MarkerGroup *>(group) != nullptr;
        bool axes = false;
        for (QGraphicsItem *child : group->childItems()) {
            axes = axes || child->type() == QGraphicsEllipseItem::Type;
        }
        const Layer found = scan ? Layer::Scan : axes ? Layer::Axes : Layer::Grid;
        if (found == layer) {
            return group;
        }
    }
    return nullptr;
}

}  // namespace

QGraphicsItemGroup *gridGroup(LaserScanView *view) {
    return topLevelGroup(view, Layer::Grid);
}
QGraphicsItemGroup *axesGroup(LaserScanView *view) {
    return topLevelGroup(view, Layer::Axes);
}
QGraphicsItemGroup *scanGroup(LaserScanView *view) {
    auto *group = static_cast<MarkerGroup *>(topLevelGroup(view, Layer::Scan));
    group->syncItems();
    return group;
}

QList<QGraphicsRectItem *> markers(LaserScanView *view) {
    QList<QGraphicsRectItem *> result;
    for (QGraphicsItem *child : scanGroup(view)->childItems())
        result.append(qgraphicsitem_cast<QGraphicsRectItem *>(child));
    return result;
}

double zoom(const QTransform &t) {
    return t.map(QLineF(0, 0, 1, 0)).length();
}

double rotation(const QTransform &t) {
    return std::atan2(t.m12(), t.m11()) * 180.0 / 3.14159265358979323846;
}

void mouse(LaserScanView *view, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    QWidget *viewport = view->viewport();
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons,
                      modifiers);
    QApplication::sendEvent(viewport, &event);
}

void move(LaserScanView *view, QPoint pos, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers) {
    mouse(view, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

void wheel(LaserScanView *view, int delta) {
    QWidget *viewport = view->viewport();
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, QPointF(viewport->mapToGlobal(pos.toPoint())), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

}  // namespace probe

#include "ScanViewProbe.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QLineF>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

#include "app/LaserScanView.h"

namespace probe {
namespace {

QGraphicsItemGroup *topLevelGroup(LaserScanView *view, int index) {
    QList<QGraphicsItemGroup *> groups;
    for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder)) {
        if (!item->parentItem())
            groups.append(qgraphicsitem_cast<QGraphicsItemGroup *>(item));
    }
    return groups.value(index);
}

}  // namespace

QGraphicsItemGroup *gridGroup(LaserScanView *view) {
    return topLevelGroup(view, 0);
}
QGraphicsItemGroup *axesGroup(LaserScanView *view) {
    return topLevelGroup(view, 1);
}
QGraphicsItemGroup *scanGroup(LaserScanView *view) {
    return topLevelGroup(view, 2);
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

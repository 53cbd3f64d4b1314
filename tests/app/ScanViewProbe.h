#pragma once

#include <QEvent>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QList>
#include <QPoint>
#include <QTransform>

class LaserScanView;

// Reaches the parts of a scan view that a test looks at, through the scene and the widgets'
// object names, and feeds it real input events.
namespace probe {

// The scene's three groups, in stacking order: grid, axes, scan. The scan group's items are
// brought up to date with what is drawn first, as anything that looks at them does.
QGraphicsItemGroup *gridGroup(LaserScanView *view);
QGraphicsItemGroup *axesGroup(LaserScanView *view);
QGraphicsItemGroup *scanGroup(LaserScanView *view);
// The markers in child order (marker i draws sample i), up to date with what is drawn; a test
// that looks again after another scan asks again.
QList<QGraphicsRectItem *> markers(LaserScanView *view);

// Zoom factor and rotation (degrees, positive clockwise on the screen) of a transform.
double zoom(const QTransform &t);
double rotation(const QTransform &t);

void mouse(LaserScanView *view, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void move(LaserScanView *view, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void wheel(LaserScanView *view, int delta);

}  // namespace probe

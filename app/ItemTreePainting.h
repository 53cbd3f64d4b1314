#pragma once

class QGraphicsItem;
class QPainter;
class QTransform;

// Paints `item` and its descendants as the scene paints them into a viewport whose scene is
// mapped by `view`: each visible item with contents of its own, in stacking order, under its
// device transform (which keeps an item that ignores transformations at its size on the
// screen), followed by `toDevice` (where the viewport lies on the painter's device).
void paintItemTree(QPainter *painter, QGraphicsItem *item, const QTransform &view,
                   const QTransform &toDevice);

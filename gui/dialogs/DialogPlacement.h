#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a settings dialog goes so that it does not hide the scan it previews: next to the
// main window when the screen has room there (the side away from the sensor first), else over
// the side of the window away from the sensor's origin, top-aligned with the window and kept
// on the screen. All geometry in global coordinates, frames included.
QPoint dialogPositionBesideScan(QSize dialog, QRect window, QRect screen, QPoint sensorOrigin);

// Moves `dialog` (a top-level not yet shown) there, for the window of `anchor` and the
// sensor origin of the scan view that `anchor` floats over; with no scan view, the window's
// centre counts as the origin.
void placeDialogBesideScan(QWidget *dialog, QWidget *anchor);

/*
 * Works out where a dialog goes relative to the main window and moves it there.
 * placeDialogBesideScan() gathers the global geometry from the widgets; dialogPositionBesideScan()
 * is plain arithmetic on it and touches no widget.
 */
#include "gui/dialogs/DialogPlacement.h"

#include <QGraphicsView>
#include <QScreen>
#include <QWidget>

QPoint dialogPositionBesideScan(QSize dialog, QRect window, QRect screen, QPoint sensorOrigin) {
    // On a tie the right side: the device list, and the row that opened the dialog, are at
    // the top left.
    const bool awayIsRight = sensorOrigin.x() <= window.center().x();
    // QRect::right() is left + width - 1: a window at 100, 800 wide, has right() 899, so the
    // dialog starts at 900 and, 300 wide, ends at 1199.
    const int outsideRight = window.right() + 1;
    const int outsideLeft = window.left() - dialog.width();
    const bool roomRight = outsideRight + dialog.width() - 1 <= screen.right();
    const bool roomLeft = outsideLeft >= screen.left();

    int x = 0;
    if (awayIsRight ? roomRight : roomLeft) {
        x = awayIsRight ? outsideRight : outsideLeft;
    } else if (awayIsRight ? roomLeft : roomRight) {
        x = awayIsRight ? outsideLeft : outsideRight;
    } else {
        x = awayIsRight ? window.right() + 1 - dialog.width() : window.left();
    }
    // The inner qMax keeps the bounds in order when the dialog is wider than the screen; its left
    // edge then stays visible.
    x = qBound(screen.left(), x, qMax(screen.left(), screen.right() + 1 - dialog.width()));
    const int y = qBound(screen.top(), window.top(),
                         qMax(screen.top(), screen.bottom() + 1 - dialog.height()));
    return QPoint(x, y);
}

void placeDialogBesideScan(QWidget *dialog, QWidget *anchor) {
    QWidget *window = anchor->window();
    const QRect frame = window->frameGeometry();
    QPoint origin = frame.center();
    // Climbs from the anchor to the nearest enclosing graphics view; scene point (0, 0) is the
    // sensor.
    for (QWidget *w = anchor; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QGraphicsView *>(w)) {
            origin = view->viewport()->mapToGlobal(view->mapFromScene(QPointF(0.0, 0.0)));
            break;
        }
    }
    QScreen *screen = window->screen();
    const QRect available = screen ? screen->availableGeometry() : frame;
    // Not yet shown, the dialog has no frame: take the window's frame margins for it.
    const QSize margins = frame.size() - window->geometry().size();
    // A dialog not yet laid out may report less than its size hint, so the larger of each
    // dimension counts.
    const QSize size = dialog->size().expandedTo(dialog->sizeHint()) + margins;
    dialog->move(dialogPositionBesideScan(size, frame, available, origin));
}

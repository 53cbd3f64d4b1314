#include "app/DeviceListScrollArea.h"

#include <QEvent>
#include <QScrollBar>

DeviceListScrollArea::DeviceListScrollArea(QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Preferred: as tall as the list when there is room, shorter (scrolling) when there is not.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The bar takes width beside the rows when it appears; the hint says so.
    verticalScrollBar()->installEventFilter(this);
    // A list that grew or shrank asks the viewport to lay it out again; the area's own hint
    // changes with it.
    viewport()->installEventFilter(this);
    // The hint is bounded by the window's height (below), so it changes with it.
    if (parent) {
        parent->installEventFilter(this);
    }
}

QSize DeviceListScrollArea::sizeHint() const {
    QWidget *list = widget();
    if (!list) {
        return QScrollArea::sizeHint();
    }
    QSize hint = list->sizeHint().expandedTo(list->minimumSizeHint());
    if (verticalScrollBar()->isVisibleTo(this)) {
        hint.rwidth() += verticalScrollBar()->sizeHint().width();
    }
    // Never taller than the window it floats in: a list that long scrolls anyway, and its hint
    // then stays the same as rows come and go.
    if (parentWidget()) {
        hint.setHeight(qMin(hint.height(), parentWidget()->height()));
    }
    return hint;
}

QSize DeviceListScrollArea::minimumSizeHint() const {
    // As wide as the list needs, and at least the bar's own height tall when it scrolls.
    const QSize hint = sizeHint();
    return QSize(hint.width(),
                 qMin(hint.height(), verticalScrollBar()->minimumSizeHint().height()));
}

bool DeviceListScrollArea::eventFilter(QObject *watched, QEvent *event) {
    const bool barShownOrHidden = watched == verticalScrollBar() &&
                                  (event->type() == QEvent::Show || event->type() == QEvent::Hide);
    const bool listResized = watched == viewport() && event->type() == QEvent::LayoutRequest;
    const bool windowResized = watched == parentWidget() && event->type() == QEvent::Resize;
    // The window lays itself out again only when the hint changed.
    if ((barShownOrHidden || listResized || windowResized) && sizeHint() != lastHint_) {
        lastHint_ = sizeHint();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

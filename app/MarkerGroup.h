#pragma once

#include <QBrush>
#include <QGraphicsItemGroup>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <cstddef>
#include <vector>

class QGraphicsRectItem;

// The scan view's group of markers, one QGraphicsRectItem child per sample. Where and how each
// marker is drawn is kept in a flat record (a `Marker` each) that the view writes on every scan.
// Batched, the group draws the markers itself from that record in one pass, a run of markers
// alike in scale, pen and brush in one painter call, and the child items have no contents of
// their own: the scene then skips their walk, their bounding-rectangle bookkeeping, their style
// option and painter calls, and the view skips moving thousands of items on every scan; the
// items are brought up to date with the record only when something looks at them
// (syncItems). Unbatched, it is a plain group whose items follow the record at once and draw
// themselves.
class MarkerGroup : public QGraphicsItemGroup {
public:
    // A marker reaches at most this far from its position (half its side plus half its pen),
    // times its scale; what counts as under it extends this many device pixels further, for
    // the painter's rounding.
    static constexpr double kMarkerReach = 2.5;
    static constexpr double kPixelSlack = 2.0;

    // One marker: its position in the scene, its scale and its style (an index of the styles
    // given with setStyle). A hidden one keeps the rest as it was, as a hidden item does.
    struct Marker {
        QPointF pos;
        double scale = 1.0;
        int style = 0;
        bool visible = true;
    };

    // Every marker is `markerRect` (item coordinates) and takes one of `styles` styles.
    MarkerGroup(const QRectF &markerRect, int styles);

    void setStyle(int style, const QPen &pen, const QBrush &brush);

    // `count` markers: those there are stay when their number does, else all are made anew.
    void setCount(size_t count);
    size_t count() const { return markers_.size(); }
    // The record of the markers, for the view to write; markersChanged() once it has.
    Marker *markers() { return markers_.data(); }
    void markersChanged();

    // Brings each item's position, visibility, scale, pen and brush up to date with the
    // record. Whatever looks at the items (the scene's item queries and hit tests, a probe)
    // calls this first; switching to unbatched does.
    void syncItems();

    void setBatched(bool batched);
    // The union of the visible markers' scene bounding rectangles, after a scan was drawn.
    void setExtent(const QRectF &extent);
    // Drawn faded towards the background (an old scan): each marker keeps its hue, and
    // overlapping markers do not add up as translucent ones would.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return dimmed_; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

    // Draws the visible markers that may reach `exposed` (scene coordinates) with the scene
    // mapped to the viewport by `view`, and the viewport placed at `origin` on the painter's
    // device (as painting a widget in its window places it).
    void paintMarkers(QPainter *painter, const QTransform &view, const QRectF &exposed,
                      QPoint origin = QPoint()) const;

private:
    // What an item was last given, so that a sync skips what stays (setScale prepares a
    // geometry change even when the scale stays; a pen or brush handed again is compared).
    struct Applied {
        double scale = 1.0;
        int style = -1;  // none yet
    };

    QRectF markerRect_;
    std::vector<QPen> pens_;
    std::vector<QBrush> brushes_;
    std::vector<Marker> markers_;
    std::vector<QGraphicsRectItem *> items_;  // in child order: item i draws marker i
    std::vector<Applied> applied_;
    bool stale_ = false;  // the items lag the record
    bool batched_ = false;
    bool dimmed_ = false;
    QRectF extent_;
    mutable std::vector<QRectF> runRects_;  // one run's rectangles, kept from paint to paint
};

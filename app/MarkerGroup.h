#pragma once

#include <QGraphicsItemGroup>
#include <QRectF>
#include <QTransform>

#include <vector>

class QGraphicsRectItem;

// The scan view's group of markers. Batched, it draws its markers itself in one pass, a run of
// markers alike in scale, pen and brush in one painter call, so that the picture stays the
// same while the scene skips the walk, the bounding-rectangle bookkeeping, the style option and
// the painter calls of thousands of items; the markers themselves then have no contents of
// their own. Unbatched, it is a plain group whose
// markers draw themselves.
class MarkerGroup : public QGraphicsItemGroup {
public:
    // A marker reaches at most this far from its position (half its side plus half its pen),
    // times its scale; what counts as under it extends this many device pixels further, for
    // the painter's rounding.
    static constexpr double kMarkerReach = 2.5;
    static constexpr double kPixelSlack = 2.0;

    // `markers` (owned by the view, in child order) must outlive the group's drawing.
    explicit MarkerGroup(const std::vector<QGraphicsRectItem *> *markers);

    void setBatched(bool batched);
    // Gives a new marker the contents flag the current mode asks for.
    void adopt(QGraphicsRectItem *marker) const;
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
    const std::vector<QGraphicsRectItem *> *markers_;
    bool batched_ = false;
    bool dimmed_ = false;
    QRectF extent_;
    mutable std::vector<QRectF> runRects_;  // one run's rectangles, kept from paint to paint
};

#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTransform>

#include <vector>

class QGraphicsItem;
class QGraphicsItemGroup;
class QPainter;

// The part of the scan view's picture that changes only with the view (zoom, rotation, pan,
// grid lock, axes shown or not), not with the scan: the background, the grid and the axes.
// It is drawn once into an image and copied into every repaint. The image covers the view's
// whole window, with the viewport where it sits in the window, so that every line meets the
// same device edges and starts its dot pattern where it would when drawn into the window.
// The items of the layer draw nothing themselves while the backdrop is in use; it draws them
// with the painter calls the scene would make.
class ScanBackdrop {
public:
    ScanBackdrop(QColor background, std::vector<QGraphicsItemGroup *> layers);

    // Gives the layers' items back their own contents (off) or takes them over (on).
    void setEnabled(bool enabled);

    // The picture for a viewport at `origin` in a window of `windowSize`, the scene mapped to
    // viewport coordinates by `view`, in `format` (the window's backing store's: copying it
    // into the window is then a plain copy of lines, where another format would be converted
    // and blended span by span on every repaint); drawn again only when any of these or the
    // layers' own rotation or visibility changed.
    const QImage &image(const QTransform &view, QPoint origin, QSize windowSize, int hints,
                        QImage::Format format);

private:
    struct Key {
        QTransform view;
        QPoint origin;
        QSize windowSize;
        int hints = 0;
        QImage::Format format = QImage::Format_Invalid;
        std::vector<QTransform> layerTransforms;
        std::vector<bool> layerVisible;
        bool operator==(const Key &other) const;
    };
    Key keyFor(const QTransform &view, QPoint origin, QSize windowSize, int hints,
               QImage::Format format) const;
    void render(const Key &key);

    QColor background_;
    std::vector<QGraphicsItemGroup *> layers_;
    bool valid_ = false;
    Key key_;
    QImage image_;
};

/*
 * Renders a background colour and the child items of the given groups into an image kept between
 * calls. image() gathers what the picture depends on into a Key, compares it with the key of the
 * last rendering, and calls render() only on a difference or after setEnabled() has cleared
 * valid_. The groups are held as plain pointers and read again on each call, so they must outlive
 * this object.
 */
#include "app/ScanBackdrop.h"

#include <QGraphicsItemGroup>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <utility>

ScanBackdrop::ScanBackdrop(QColor background, std::vector<QGraphicsItemGroup *> layers)
    : background_(background), layers_(std::move(layers)) {}

// Only direct children are flagged, the same set render() walks. Switching off also frees the
// pixels, so the next image() call allocates them anew.
void ScanBackdrop::setEnabled(bool enabled) {
    valid_ = false;
    for (QGraphicsItemGroup *layer : layers_) {
        for (QGraphicsItem *item : layer->childItems()) {
            item->setFlag(QGraphicsItem::ItemHasNoContents, enabled);
        }
    }
    if (!enabled) {
        image_ = QImage();
    }
}

bool ScanBackdrop::Key::operator==(const Key &other) const {
    return view == other.view && origin == other.origin && windowSize == other.windowSize &&
           hints == other.hints && format == other.format &&
           layerTransforms == other.layerTransforms && layerVisible == other.layerVisible;
}

ScanBackdrop::Key ScanBackdrop::keyFor(const QTransform &view, QPoint origin, QSize windowSize,
                                       int hints, QImage::Format format) const {
    Key key;
    key.view = view;
    key.origin = origin;
    key.windowSize = windowSize;
    key.hints = hints;
    key.format = format;
    for (QGraphicsItemGroup *layer : layers_) {
        key.layerTransforms.push_back(layer->sceneTransform());
        key.layerVisible.push_back(layer->isVisible());
    }
    return key;
}

// The reference is to the member image, so a later call with another key changes the picture
// behind it.
const QImage &ScanBackdrop::image(const QTransform &view, QPoint origin, QSize windowSize,
                                  int hints, QImage::Format format) {
    Key key = keyFor(view, origin, windowSize, hints, format);
    if (!valid_ || !(key == key_)) {
        render(key);
        key_ = std::move(key);
        valid_ = true;
    }
    return image_;
}

void ScanBackdrop::render(const Key &key) {
    if (image_.size() != key.windowSize || image_.format() != key.format) {
        image_ = QImage(key.windowSize, key.format);
    }
    // The scene's background brush is solid and the view draws it without antialiasing over
    // a rectangle that covers the viewport: every pixel takes its colour.
    image_.fill(background_);
    QPainter painter(&image_);
    painter.setRenderHints(QPainter::RenderHints(key.hints));
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_Enabled;
    // Painting into the window places the viewport by a translation after the item's and the
    // view's transforms; the product is formed in that order here too.
    const QTransform toWindow = QTransform::fromTranslate(key.origin.x(), key.origin.y());
    for (QGraphicsItemGroup *layer : layers_) {
        if (!layer->isVisible()) {
            continue;
        }
        for (QGraphicsItem *item : layer->childItems()) {
            if (!item->isVisible()) {
                continue;
            }
            // QTransform applies the left factor first: item to scene, scene to viewport, viewport
            // to window. With origin (10, 40), a point the view maps to (5, 5) lands at (15, 45).
            QTransform transform = item->sceneTransform();
            transform *= key.view;
            transform *= toWindow;
            painter.setWorldTransform(transform);
            // Called directly rather than through the scene, so ItemHasNoContents does not
            // suppress it.
            item->paint(&painter, &option, nullptr);
        }
    }
}

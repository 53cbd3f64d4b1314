/*
 * Turns each arriving scan into rectangles once, so that a paint only has to draw lists that are
 * ready. The constructor builds the grid and updateLaserScan rebuilds markers_, both in
 * centimetres around the sensor. A resize therefore recomputes only home_, which paintEvent
 * applies to both.
 */
#include "FloorScanView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "core/LaserScan.h"

FloorScanView::FloorScanView(QWidget *parent)
    : QWidget(parent),
      gridPen_(QBrush(Qt::gray, Qt::SolidPattern), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin),
      markerPen_(Qt::blue) {
    gridPen_.setCosmetic(true);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the whole
    // widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int k = -3000; k <= 3000; k += 100) {
        grid_.append(QLineF(-3000, k, 3000, k));
        grid_.append(QLineF(k, -3000, k, 3000));
    }
}

void FloorScanView::resizeEvent(QResizeEvent *) {
    // The +-10 m square fitted into the widget, the sensor at its centre.
    const double zoom = std::min(width(), height()) / 2000.0;
    // At 1280 x 800 the zoom is 800 / 2000 = 0.4 and the sensor sits at (640, 400).
    home_ = QTransform::fromTranslate(width() / 2.0, height() / 2.0).scale(zoom, zoom);
}

void FloorScanView::updateLaserScan(std::shared_ptr<LaserScan> laser_scan) {
    const LaserScan &scan = *laser_scan;
    const size_t n = scan.ranges.size();
    markers_.clear();
    if (n > 0) {
        const double step =
            static_cast<double>((scan.angle_max - scan.angle_min) / static_cast<float>(n));
        for (size_t i = 0; i < n; ++i) {
            const double r = scan.ranges[i];
            if (r == 0.0 || !std::isfinite(r)) {
                continue;
            }
            const double a = i * step + scan.angle_min;
            // Scene y grows downwards, hence the minus sign. A 2 m range at angle 0 is centred on
            // (200, 0), so its square starts at (198, -2).
            markers_.append(
                QRectF(100.0 * std::cos(a) * r - 2.0, -100.0 * std::sin(a) * r - 2.0, 4.0, 4.0));
        }
    }
    update();
}

void FloorScanView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFC, 0xFC, 0xFC));
    painter.setTransform(home_);
    painter.setPen(gridPen_);
    painter.drawLines(grid_);
    painter.setPen(markerPen_);
    painter.setBrush(QBrush(Qt::blue, Qt::SolidPattern));
    painter.drawRects(markers_);
}

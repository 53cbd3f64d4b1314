#pragma once

#include <QColor>
#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QTransform>
#include <QVector>
#include <QWidget>

#include <memory>

struct LaserScan;

// The cost floor of showing a scan with Qt's painter: a bare widget that draws the scan view's
// picture in its plainest form, the background, the dotted 1 m grid over +-30 m in one
// drawLines and every sample as a blue 4 cm square (the view's marker at its home zoom) in one
// drawRects, with the view's home transform (the +-10 m square fitted and centred).
class FloorScanView : public QWidget {
    Q_OBJECT

public:
    explicit FloorScanView(QWidget *parent = nullptr);

public slots:
    void updateLaserScan(std::shared_ptr<LaserScan> laser_scan);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QTransform home_;
    QVector<QLineF> grid_;
    QVector<QRectF> markers_;
    QPen gridPen_;
    QPen markerPen_;
};

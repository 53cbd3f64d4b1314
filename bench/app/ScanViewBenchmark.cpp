// Cost of showing one scan in the 1280 x 800 scan view, for a newer-family scan (2304 samples)
// and a dense one (25,200), beside the floor of drawing the same points with QPainter alone:
//   ScanUpdate         the view takes a new scan: markers moved, recoloured, scene bookkeeping
//   ScanUpdateAndPaint the same plus one paint of the whole viewport into an image
//   DrawPointsFloor    clearing an image of the same size and drawing the points as 4 px squares
// Run it on a Release build; it uses the offscreen platform unless told otherwise and finds no
// scanners (its device list discovers nothing).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

#include "QuietDiscovery.h"
#include "SyntheticScan.h"
#include "app/LaserScanView.h"
#include "resources/QuillonResources.h"
#include "sdk/orva20/scanner/DeviceScanner.h"

namespace {

const QSize kViewSize(1280, 800);

// Two scans of the same room that differ in every range, so that every update moves every
// marker, as the scans of a real scanner do.
struct ScanPair {
    std::shared_ptr<LaserScan> scans[2];
    explicit ScanPair(int samples) {
        scans[0] = makeRoomScan(samples);
        scans[1] = std::make_shared<LaserScan>(*scans[0]);
        for (float &r : scans[1]->ranges) {
            if (r > 0.0f && std::isfinite(r))
                r += 0.004f;
        }
    }
};

std::unique_ptr<LaserScanView> makeView() {
    auto view = std::make_unique<LaserScanView>(nullptr, quietDiscovery());
    view->resize(kViewSize);
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->resetView();
    return view;
}

void ScanUpdate(benchmark::State &state) {
    const ScanPair pair(static_cast<int>(state.range(0)));
    auto view = makeView();
    view->updateLaserScan(pair.scans[1]);
    QCoreApplication::processEvents();
    int k = 0;
    for (auto _ : state) {
        view->updateLaserScan(pair.scans[k ^= 1]);
        QCoreApplication::processEvents();
    }
}

void ScanUpdateAndPaint(benchmark::State &state) {
    const ScanPair pair(static_cast<int>(state.range(0)));
    auto view = makeView();
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view->updateLaserScan(pair.scans[1]);
    QCoreApplication::processEvents();
    view->viewport()->render(&frame);
    int k = 0;
    for (auto _ : state) {
        view->updateLaserScan(pair.scans[k ^= 1]);
        QCoreApplication::processEvents();
        view->viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void DrawPointsFloor(benchmark::State &state) {
    const ScanPair pair(static_cast<int>(state.range(0)));
    auto view = makeView();
    QVector<QPointF> points;
    const LaserScan &scan = *pair.scans[0];
    const size_t n = scan.ranges.size();
    const double step = static_cast<double>((scan.angle_max - scan.angle_min) / n);
    for (size_t i = 0; i < n; ++i) {
        const double r = scan.ranges[i];
        if (r == 0.0 || !std::isfinite(r))
            continue;
        const double a = i * step + scan.angle_min;
        points.append(view->mapFromScene(100.0 * std::cos(a) * r, -100.0 * std::sin(a) * r));
    }
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPen pen(Qt::blue, 4, Qt::SolidLine, Qt::SquareCap);
    for (auto _ : state) {
        frame.fill(QColor(0xFC, 0xFC, 0xFC));
        QPainter painter(&frame);
        painter.setPen(pen);
        painter.drawPoints(points.constData(), points.size());
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void sizes(benchmark::internal::Benchmark *b) {
    b->Arg(2304)->Arg(25200)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
    b->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(ScanUpdate)->Apply(sizes);
BENCHMARK(ScanUpdateAndPaint)->Apply(sizes);
BENCHMARK(DrawPointsFloor)->Apply(sizes);

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initQuillonResources();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

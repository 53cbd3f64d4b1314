// Streams a separately running TAVI simulator (datagrams, 2304-sample scans) into the real
// program's window, built in-process on the offscreen platform, and measures what the operator
// would feel: scans sent and drawn, the process's CPU time, and the time from a scan's last
// block to the end of its draw. The device comes in as a discovery event for the simulator's
// loopback address; nothing is broadcast or announced.
//
//   bench_e2e_streaming --port SIM_PORT --control-port CONTROL_PORT [--seconds 60] [--floor]
//                       [--throttle-ms MS] [--throttle-update-ms MS]
//
//   --floor        draw the stream in a bare widget (FloorScanView: one drawLines for the grid,
//                  one drawRects for the markers) instead of the program's window; the device
//                  list still receives the scans, so both runs pay the same for the stream.
//   --throttle-ms  hold every paint of the drawing widget this long, a GUI thread slower than
//                  the stream; the scans skipped for display are counted, and the lag bound
//                  (one period plus one paint) is printed beside the measured lag.
//   --throttle-update-ms  hold the GUI thread this long for every scan it takes (besides the
//                  view's own update), a GUI thread whose work per scan outlasts the stream's
//                  period.
//
//   bench_e2e_streaming --robot FILE --control-ports C1,C2,... [--seconds 60]
//
//   --robot        draw the scanners of a publish config file together, as `quillon --robot
//                  FILE` does (each at its pose, its filters previewed), instead of one row's
//                  stream; the control ports are the simulators' (for the scans sent). Prints
//                  the scans each scanner drew, the view's repaints and the CPU of the process
//                  and of the GUI thread alone (the drawing: frames taken, markers made,
//                  painting), so that N scanners can be set against one.
//
// Timing points (steady clock):
//   assembled  the scan thread has read the last block and assembled the scan (a direct
//              connection to the streaming item's laserScanAssembled, on the scan thread);
//   updated    the scan view's slot has updated its markers (a slot connected after the view's);
//   painted    the next repaint of the view's viewport has finished (a zero timer posted when
//              the paint event arrives fires after the paint and its flush).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#ifdef __unix__
#include <sys/resource.h>
#include <time.h>
#endif

#include "FloorScanView.h"
#include "app/LaserScanView.h"
#include "app/MainWindow.h"
#include "app/RobotView.h"
#include "core/GenericDeviceInfo.h"
#include "core/LaserScan.h"
#include "gui/devices/DeviceListDiscovery.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "sdk/orva20/scanner/DeviceScanner.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

using Clock = std::chrono::steady_clock;

// Finds nothing and sends nothing; a pass waits a little so the monitor does not spin.
class IdleScanner : public orva20_sdk::DeviceScanner {
public:
    std::vector<std::unique_ptr<orva20_sdk::Location>> scan() override {
        QThread::msleep(50);
        return {};
    }
};

// The calling thread's CPU time.
double threadCpuSeconds() {
#ifdef __linux__
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
#else
    return 0.0;
#endif
}

double cpuSeconds() {
#ifdef __unix__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#else
    return 0.0;
#endif
}

// "blocks=N" from the simulator's status line.
long long blocksSent(quint16 controlPort) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), controlPort);
    if (!socket.waitForConnected(3000)) {
        return -1;
    }
    socket.write("status\n");
    QByteArray line;
    while (!line.contains('\n') && socket.waitForReadyRead(3000)) {
        line += socket.readAll();
    }
    const int at = line.indexOf("blocks=");
    return at < 0 ? -1 : line.mid(at + 7).split(' ').first().trimmed().toLongLong();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[index];
}

struct Timing {
    std::mutex mutex;
    // Assembled scans not drawn yet, oldest first (by the scan thread).
    std::deque<std::pair<const LaserScan *, Clock::time_point>> assembled;
    std::deque<Clock::time_point> awaitingPaint;  // assembled times, updated
    std::vector<double> toUpdatedMs;
    std::vector<double> toPaintedMs;
    long long drawn = 0;
    std::atomic<long long> assembledCount{0};
    // Scans assembled by the scan thread and relayed by the list on the GUI thread.
    std::atomic<long long> emitted{0};
    std::atomic<long long> relayed{0};
    std::atomic<long long> maxQueued{0};
    std::atomic<bool> measuring{false};
    // From a paint event's arrival to the end of that paint and its flush.
    double longestPaintMs = 0.0;
};

long residentKiB() {
#ifdef __linux__
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * 4;
#else
    return 0;
#endif
}

long peakResidentKiB() {
#ifdef __unix__
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

class PaintWatcher : public QObject {
public:
    PaintWatcher(Timing &timing, int throttleMs) : timing_(timing), throttleMs_(throttleMs) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const auto paintStart = Clock::now();
        if (event->type() == QEvent::Paint && throttleMs_ > 0) {
            QThread::msleep(static_cast<unsigned long>(throttleMs_));
        }
        if (event->type() == QEvent::Paint && !timing_.awaitingPaint.empty()) {
            // Fires once this paint (and the flush that follows it) is over.
            QTimer::singleShot(0, this, [this, paintStart] {
                const auto now = Clock::now();
                if (timing_.measuring) {
                    timing_.longestPaintMs = std::max(
                        timing_.longestPaintMs,
                        std::chrono::duration<double, std::milli>(now - paintStart).count());
                }
                for (const auto &at : timing_.awaitingPaint) {
                    if (timing_.measuring) {
                        timing_.toPaintedMs.push_back(
                            std::chrono::duration<double, std::milli>(now - at).count());
                    }
                }
                timing_.awaitingPaint.clear();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Timing &timing_;
    int throttleMs_;
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    long long paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

// The scanners of a robot file drawn together, measured.
int benchRobot(const QString &file, const std::vector<quint16> &controlPorts, int seconds) {
    DeviceListDiscovery quiet;
    quiet.lanScanner = std::make_unique<IdleScanner>();
    MainWindow window(nullptr, std::move(quiet));
    window.show();
    auto *view = window.findChild<LaserScanView *>(QStringLiteral("graphicsView"));
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    RobotView *robot = view->robot();
    QString error;
    if (!robot->openRobot(file, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (int waited = 0; waited < 10000; waited += 100) {
        bool all = true;
        for (const QString &name : robot->scannerNames())
            all = all && robot->pointCount(name) > 0;
        if (all)
            break;
        runFor(100);
    }
    runFor(2000);  // warm-up

    const QStringList names = robot->scannerNames();
    std::vector<quint64> framesBefore;
    for (const QString &name : names)
        framesBefore.push_back(robot->framesDrawn(name));
    long long blocksBefore = 0;
    for (quint16 port : controlPorts)
        blocksBefore += blocksSent(port);
    const long long paintsBefore = counter.paints;
    const double cpuBefore = cpuSeconds();
    const double guiBefore = threadCpuSeconds();
    const auto wallBefore = Clock::now();
    runFor(seconds * 1000);
    const double gui = threadCpuSeconds() - guiBefore;
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    long long blocksAfter = 0;
    for (quint16 port : controlPorts)
        blocksAfter += blocksSent(port);

    long long drawn = 0;
    long long points = 0;
    for (int i = 0; i < names.size(); ++i) {
        drawn += static_cast<long long>(robot->framesDrawn(names[i]) - framesBefore[i]);
        points += robot->pointCount(names[i]);
    }
    const long long sent = (blocksAfter - blocksBefore) / 8;
    std::printf("scanners                   %d (%lld returns drawn in the last frames)\n",
                static_cast<int>(names.size()), points);
    std::printf("streaming seconds          %.1f\n", wall);
    std::printf("scans sent                 %lld (%.1f Hz)\n", sent, sent / wall);
    std::printf("scans drawn                %lld (%.1f Hz)\n", drawn, drawn / wall);
    std::printf("repaints of the view       %lld (%.1f Hz)\n", counter.paints - paintsBefore,
                (counter.paints - paintsBefore) / wall);
    std::printf("cpu per streaming second   %.1f %% of one core\n", 100.0 * cpu / wall);
    std::printf("gui thread (drawing)       %.1f %% of one core\n", 100.0 * gui / wall);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int simPort = 0;
    int controlPort = 0;
    int seconds = 60;
    int throttleMs = 0;
    int throttleUpdateMs = 0;
    bool floor = false;
    QString robotFile;
    std::vector<quint16> controlPorts;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--floor")) {
            floor = true;
            continue;
        }
        if (i + 1 >= argc) {
            break;
        }
        if (!std::strcmp(argv[i], "--throttle-update-ms")) {
            throttleUpdateMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--throttle-ms")) {
            throttleMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--port")) {
            simPort = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--control-port")) {
            controlPort = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seconds")) {
            seconds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--robot")) {
            robotFile = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--control-ports")) {
            for (const QString &port : QString::fromLatin1(argv[++i]).split(QLatin1Char(',')))
                controlPorts.push_back(static_cast<quint16>(port.toUInt()));
        }
    }
    if (!robotFile.isEmpty()) {
        return benchRobot(robotFile, controlPorts, seconds);
    }
    if (simPort <= 0 || controlPort <= 0) {
        std::fprintf(stderr, "usage: %s --port SIM_PORT --control-port PORT [--seconds N]\n",
                     argv[0]);
        return 2;
    }

    DeviceListDiscovery quiet;
    quiet.lanScanner = std::make_unique<IdleScanner>();
    // The program's window, or for the floor the device list alone (never shown) feeding a bare
    // widget of the window's size.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<DeviceListView> floorList;
    std::unique_ptr<FloorScanView> floorView;
    DeviceListView *list = nullptr;
    QWidget *drawn = nullptr;
    if (floor) {
        floorList = std::make_unique<DeviceListView>(nullptr, std::move(quiet));
        floorView = std::make_unique<FloorScanView>();
        floorView->resize(1280, 800);
        floorView->show();
        QObject::connect(floorList.get(), &DeviceListView::laserScanReceived, floorView.get(),
                         &FloorScanView::updateLaserScan);
        list = floorList.get();
        drawn = floorView.get();
    } else {
        window = std::make_unique<MainWindow>(nullptr, std::move(quiet));
        window->show();
        list = window->findChild<DeviceListView *>(QStringLiteral("widget"));
        drawn = window->findChild<LaserScanView *>(QStringLiteral("graphicsView"))->viewport();
    }

    Timing timing;
    PaintWatcher watcher(timing, throttleMs);
    drawn->installEventFilter(&watcher);
    QObject::connect(
        list, &DeviceListView::laserScanReceived, list, [&](std::shared_ptr<LaserScan> scan) {
            const auto now = Clock::now();
            ++timing.relayed;
            if (throttleUpdateMs > 0) {
                QThread::msleep(static_cast<unsigned long>(throttleUpdateMs));
            }
            Clock::time_point at;
            {
                std::lock_guard<std::mutex> lock(timing.mutex);
                // Newest first: an older entry with the same address is a skipped
                // scan whose memory this one reuses.
                auto it =
                    std::find_if(timing.assembled.rbegin(), timing.assembled.rend(),
                                 [&](const auto &entry) { return entry.first == scan.get(); });
                if (it == timing.assembled.rend()) {
                    return;
                }
                at = it->second;
                // Scans assembled before this one were skipped for display.
                timing.assembled.erase(timing.assembled.begin(), it.base());
            }
            if (timing.measuring) {
                ++timing.drawn;
                timing.toUpdatedMs.push_back(
                    std::chrono::duration<double, std::milli>(now - at).count());
            }
            timing.awaitingPaint.push_back(at);
        });

    const auto location =
        tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001, static_cast<uint16_t>(simPort));
    tavi_sdk::DeviceInfo info("bench", &location);
    info.properties()["model"] = "TAVI-S1";
    emit list->deviceAttached(std::make_shared<GenericDeviceInfo>(info));
    QApplication::processEvents();
    auto *item = list->findChild<DeviceListViewItem *>();
    if (!item) {
        std::fprintf(stderr, "no device item\n");
        return 1;
    }
    // Every scan is stamped on the scan thread as soon as it is assembled; the GUI thread is
    // handed the newest one whenever it is ready for it.
    QObject::connect(
        item, &DeviceListViewItem::laserScanAssembled, item,
        [&](std::shared_ptr<LaserScan> scan) {
            const auto now = Clock::now();
            if (timing.measuring) {
                ++timing.assembledCount;
            }
            // Assembled, neither drawn nor replaced by a newer one: waiting for the GUI thread
            // (this one included).
            const long long queued = ++timing.emitted - timing.relayed -
                                     static_cast<long long>(item->scansSkippedForDisplay());
            long long seen = timing.maxQueued;
            while (queued > seen && !timing.maxQueued.compare_exchange_weak(seen, queued)) {
            }
            std::lock_guard<std::mutex> lock(timing.mutex);
            timing.assembled.emplace_back(scan.get(), now);
        },
        Qt::DirectConnection);
    item->findChild<QPushButton *>(QStringLiteral("deviceItemButton"))->click();
    {
        // Opening runs on a thread of its own; the list reports when it is done.
        QEventLoop opening;
        QObject::connect(list, &DeviceListView::itemActivated, &opening, &QEventLoop::quit);
        QTimer::singleShot(10000, &opening, &QEventLoop::quit);
        if (list->connectingItem()) {
            opening.exec();
        }
    }
    if (!list->activeItem()) {
        std::fprintf(stderr, "the simulator could not be opened\n");
        return 1;
    }

    // The program's own event loop, for a while.
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(2000);  // warm-up: connection, first scans, marker creation

    const long long blocksBefore = blocksSent(static_cast<quint16>(controlPort));
    const double cpuBefore = cpuSeconds();
    const double guiBefore = threadCpuSeconds();
    const auto wallBefore = Clock::now();
    timing.measuring = true;
    runFor(seconds * 1000);
    timing.measuring = false;
    const long long skipped = static_cast<long long>(item->scansSkippedForDisplay());
    const long long queuedAtEnd = timing.emitted - timing.relayed - skipped;
    const long long blocksAfter = blocksSent(static_cast<quint16>(controlPort));
    const double cpu = cpuSeconds() - cpuBefore;
    const double gui = threadCpuSeconds() - guiBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    runFor(200);

    const long long sent = (blocksAfter - blocksBefore) / 8;
    std::printf("streaming seconds          %.1f\n", wall);
    std::printf("scans sent                 %lld (%.1f Hz)\n", sent, sent / wall);
    std::printf("scans assembled            %lld\n", timing.assembledCount.load());
    std::printf("scans drawn                %lld\n", timing.drawn);
    std::printf("scans skipped for display  %lld (read and assembled; a newer one came first)\n",
                skipped);
    std::printf("scans lost                 %lld (not drawn)\n",
                std::max(0LL, sent - timing.drawn));
    std::printf("cpu per streaming second   %.1f %% of one core\n", 100.0 * cpu / wall);
    std::printf("gui thread (drawing)       %.1f %% of one core\n", 100.0 * gui / wall);
    std::printf("last block -> markers set  median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                percentile(timing.toUpdatedMs, 0.5), percentile(timing.toUpdatedMs, 0.99),
                percentile(timing.toUpdatedMs, 1.0));
    std::printf("last block -> painted      median %.2f ms, p99 %.2f ms, max %.2f ms (%zu)\n",
                percentile(timing.toPaintedMs, 0.5), percentile(timing.toPaintedMs, 0.99),
                percentile(timing.toPaintedMs, 1.0), timing.toPaintedMs.size());
    std::printf("scans waiting for the GUI  max %lld, at the end %lld\n", timing.maxQueued.load(),
                queuedAtEnd);
    // The scan drawn is at most one period older than the newest: it may arrive while a
    // paint is under way and is then updated and painted itself.
    const double periodMs = 1000.0 / std::max(1.0, sent / wall);
    std::printf(
        "lag bound                  period %.0f ms + 2 x longest paint %.0f ms = %.0f ms"
        " (measured max above)\n",
        periodMs, timing.longestPaintMs, periodMs + 2 * timing.longestPaintMs);
    std::printf("resident memory            %ld KiB at the end, peak %ld KiB\n", residentKiB(),
                peakResidentKiB());
    std::fflush(stdout);
    // The scan thread reports into `timing` until its item is gone: the windows go first.
    window.reset();
    floorView.reset();
    floorList.reset();
    return 0;
}

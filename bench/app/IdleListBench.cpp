// What a window listing many scanners costs while nothing streams: the main (GUI) thread's CPU
// time and wake-ups per second, and the GUI thread's work for one scanner coming and going
// (an attach and a detach among the listed ones, as a discovery that loses and finds scanners
// makes it do). The rows are synthetic older-family LAN scanners on addresses that are never
// contacted (a row is opened only when clicked); the device list discovers nothing itself.
//
//   bench_idle_list [--rows 300] [--seconds 10] [--churn 50]
//
// Run it with QT_QPA_PLATFORM=offscreen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>

#include "QuietDiscovery.h"
#include "app/MainWindow.h"
#include "core/GenericDeviceInfo.h"
#include "gui/devices/DeviceListView.h"
#include "gui/devices/DeviceListViewItem.h"
#include "resources/QuillonResources.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"

namespace {

struct ThreadUsage {
    double cpuSeconds = 0.0;
    long wakeUps = 0;  // voluntary and involuntary context switches
};

ThreadUsage mainThreadUsage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    ThreadUsage result;
    result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.wakeUps = usage.ru_nvcsw + usage.ru_nivcsw;
    return result;
}

std::shared_ptr<GenericDeviceInfo> lanScanner(int index) {
    // 10.1.x.y: a TEST-NET-like private range that nothing here contacts.
    const orva20_sdk::LanLocation at(
        qToBigEndian<quint32>(0x0A010000u + static_cast<quint32>(index)),
        qToBigEndian<quint16>(2368));
    return std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(at));
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    initQuillonResources();
    int rows = 300;
    int seconds = 10;
    int churn = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows")) {
            rows = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--seconds")) {
            seconds = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--churn")) {
            churn = std::atoi(argv[i + 1]);
        }
    }

    MainWindow window(nullptr, quietDiscovery());
    window.show();
    auto *list = window.findChild<DeviceListView *>(QStringLiteral("widget"));
    QElapsedTimer listing;
    listing.start();
    for (int i = 1; i <= rows; ++i) {
        emit list->deviceAttached(lanScanner(i));
    }
    runFor(500);  // the rows are inserted and laid out, the window repainted
    const qint64 listingMs = listing.elapsed() - 500;

    const ThreadUsage before = mainThreadUsage();
    const auto start = std::chrono::steady_clock::now();
    runFor(seconds * 1000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ThreadUsage after = mainThreadUsage();

    // One scanner lost and found again, among the listed ones, each time through the event
    // loop as discovery's queued signals arrive.
    std::vector<double> cycleMs;
    for (int c = 0; c < churn; ++c) {
        const auto record = lanScanner(rows / 2 + 1);
        QElapsedTimer cycle;
        cycle.start();
        emit list->deviceDetached(record);
        QCoreApplication::processEvents();
        emit list->deviceAttached(record);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        cycleMs.push_back(cycle.nsecsElapsed() / 1e6);
    }
    std::sort(cycleMs.begin(), cycleMs.end());

    const int listed = list->findChildren<DeviceListViewItem *>().size();
    std::printf("rows listed                     %d (listed in %lld ms)\n", listed,
                static_cast<long long>(listingMs));
    std::printf("idle main thread                %.2f %% of a core, %.1f wake-ups/s\n",
                100.0 * (after.cpuSeconds - before.cpuSeconds) / wall,
                (after.wakeUps - before.wakeUps) / wall);
    if (!cycleMs.empty()) {
        std::printf("detach + attach among them      median %.2f ms, max %.2f ms\n",
                    cycleMs[cycleMs.size() / 2], cycleMs.back());
    }
    return 0;
}

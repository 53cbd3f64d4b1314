// How long the firmware dialog's GUI thread is held while it writes an image into the TAVI
// simulator's bootloader (in-process, loopback): a 5 ms timer on the GUI thread notes the
// longest gap between two of its ticks from the Update click until the dialog has taken in
// everything the worker reported (Close enabled again and nothing left queued).
//
//   bench_firmware_dialog [--mb 20]
//
// Run it with QT_QPA_PLATFORM=offscreen. It answers any question box the dialog asks with Yes,
// so that it runs against dialogs that ask before the reboot and against those that do not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "gui/dialogs/TaviUpdateFirmwareDialog.h"
#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tools/tavi_sim/Simulator.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int megabytes = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0) {
            megabytes = std::atoi(argv[i + 1]);
        }
    }

    tavi_sim::SimOptions options;
    options.bindAddress = "127.0.0.1";
    options.port = 0;
    options.bootloaderBindAddress = "127.0.0.1";
    options.bootloaderPort = 0;
    options.controlPort = -1;
    options.rebootDelayMs = 200;
    options.announce = false;
    tavi_sim::Simulator sim(options);
    sim.start();
    // The bootloader's ephemeral port is known once the scanner has been there.
    using namespace std::chrono_literals;
    sim.command("bootloader");
    sim.waitForMode(tavi_sim::Simulator::Mode::Bootloader, 10s);
    sim.command("reboot");
    sim.waitForMode(tavi_sim::Simulator::Mode::Scanner, 10s);

    auto device = std::make_shared<tavi_sdk::Device>(
        tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, sim.port()));
    if (device->open() != tavi_sdk::RESULT_OK) {
        std::fprintf(stderr, "cannot open the simulated scanner\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray bytes("FWVERSION=0999;");
        bytes.resize(megabytes * 1024 * 1024);
        for (int i = 15; i < bytes.size(); ++i) {
            bytes[i] = char(i * 7);
        }
        file.write(bytes);
    }

    BootloaderEndpoint endpoint;
    endpoint.address = "127.0.0.1";
    endpoint.port = sim.bootloaderPort();
    endpoint.connectTimeoutMs = 200;
    TaviUpdateFirmwareDialog dialog(device, nullptr, endpoint);
    dialog.setFileChooser(
        [path](QWidget *, const QString &, const QString &, const QString &) { return path; });
    dialog.show();
    dialog.findChild<QPushButton *>(QStringLiteral("chooseFirmwareButton"))->click();
    QPushButton *close = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                             ->button(QDialogButtonBox::Close);

    QTimer yes;  // answers a question box, if the dialog asks one
    QObject::connect(&yes, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                yes->click();
            }
        }
    });
    yes.start(20);

    QPushButton *update = dialog.findChild<QPushButton *>(QStringLiteral("updateFirmwareButton"));
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    bool clicked = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!clicked) {
            // Update may wait for the dialog to have read the scanner's identity.
            if (update->isEnabled()) {
                clicked = true;
                total.start();
                update->click();  // a question box, if any, is answered within
                sinceTick.start();
            }
            return;
        }
        longest = std::max(longest, sinceTick.restart());
        if (close->isEnabled()) {
            app.quit();  // the worker's last report has been taken in
        }
    });
    tick.start(5);
    app.exec();
    std::printf("%d MB image: update and log took %.1f s; longest GUI-thread block %lld ms\n",
                megabytes, total.elapsed() / 1000.0, static_cast<long long>(longest));
    std::printf("firmware now %s\n", sim.identity().firmwareVersion().c_str());
    if (std::getenv("QUILLON_BENCH_LOG") != nullptr) {
        std::printf("%s\n", qPrintable(dialog.findChild<QTextEdit *>()->toPlainText()));
    }
    return 0;
}

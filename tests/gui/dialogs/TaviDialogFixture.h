#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <QStringList>

#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/transport/NetworkLocation.h"
#include "tools/tavi_sim/Simulator.h"

// A simulated TAVI scanner on loopback and an open Device on it.
struct TaviDialogFixture {
    // With `bootloader` the scanner first goes through its bootloader once, so that the
    // bootloader's ephemeral port is known before an update needs it.
    explicit TaviDialogFixture(tavi_sim::SimOptions options = {}, bool bootloader = false) {
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        // An ephemeral bootloader port on loopback unless a test asks for a fixed endpoint.
        if (options.bootloaderBindAddress.empty()) {
            options.bootloaderPort = 0;
        }
        options.controlPort = -1;
        options.rebootDelayMs = 200;
        options.announce = false;
        sim = std::make_unique<tavi_sim::Simulator>(options);
        sim->start();
        if (bootloader) {
            bootloaderKnown = learnBootloaderPort();
        }
        device = std::make_shared<tavi_sdk::Device>(
            tavi_sdk::NetworkLocation::fromHostOrder(0x7F000001u, sim->port()));
        opened = device->open() == tavi_sdk::RESULT_OK;
        sim->clearRequestLog();
    }
    ~TaviDialogFixture() {
        device.reset();
        sim->stop();
    }

    // The requests the scanner received since the last clear, as "method entry value".
    QStringList log() const {
        QStringList lines;
        for (const std::string &line : sim->requestLog()) {
            lines << QString::fromStdString(line);
        }
        return lines;
    }
    // Only the requests that change something.
    QStringList writes() const {
        QStringList lines;
        for (const QString &line : log()) {
            if (line.startsWith(QLatin1String("settings/set")) ||
                line.startsWith(QLatin1String("calibration/set")) ||
                line.startsWith(QLatin1String("settings/persist"))) {
                lines << line;
            }
        }
        return lines;
    }

    bool learnBootloaderPort() {
        using namespace std::chrono_literals;
        sim->command("bootloader");
        if (!sim->waitForMode(tavi_sim::Simulator::Mode::Bootloader, 10s)) {
            return false;
        }
        sim->command("reboot");
        return sim->waitForMode(tavi_sim::Simulator::Mode::Scanner, 10s) &&
               sim->bootloaderPort() != 0;
    }

    std::unique_ptr<tavi_sim::Simulator> sim;
    std::shared_ptr<tavi_sdk::Device> device;
    bool opened = false;
    bool bootloaderKnown = false;
};

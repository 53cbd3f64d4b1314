/*
 * Finds the scanners of both families for a given time and returns them as one sorted list. While
 * run() sleeps, the DNS-SD manager and the ORVA-20 monitor report devices to callbacks, which turn
 * each attached one into a FoundScanner and add it to a shared list under one mutex. Serial
 * numbers are asked only after both have been told to stop, because the asker threads then use the
 * list without that mutex. The callbacks refer to run()'s local variables, so monitoring must end
 * before it returns.
 */
#include "core/connections/Discovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "core/GenericDevice.h"
#include "core/HostAddress.h"
#include "sdk/orva20/device/ModelName.h"
#include "sdk/orva20/scanner/DeviceMonitor.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/discovery/DeviceManager.h"
#include "sdk/tavi/discovery/DnsSdDeviceNotifier.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

// Scanners asked for their serial numbers at the same time: each open scanner holds up to seven
// descriptors, so 96 stay well inside the usual limit of 1,024.
constexpr size_t kSerialAskers = 96;

// Bounds how long a silent scanner holds up the thread that asks it.
constexpr int kSerialTimeoutMs = 1000;

// Compares where the scanners are, not their model, name or serial number: a second announcement
// of one address under another name is still the same scanner.
bool sameScanner(const FoundScanner &a, const FoundScanner &b) {
    return a.address.kind == b.address.kind && a.address.host == b.address.host &&
           a.address.port == b.address.port && a.address.bus == b.address.bus &&
           a.address.address == b.address.address;
}

// The first record of an address wins; a later one is dropped even where its name or model
// differs. Callers hold the mutex that guards `list`.
void addOnce(std::vector<FoundScanner> &list, FoundScanner found) {
    for (const FoundScanner &known : list) {
        if (sameScanner(known, found)) {
            return;
        }
    }
    list.push_back(std::move(found));
}

}  // namespace

std::string askSerial(const FoundScanner &found) {
    uint32_t address = 0;
    // A USB scanner is reached by bus and address, so there is no host to resolve and `address`
    // stays 0.
    if (found.address.kind != DeviceAddress::Kind::Usb) {
        resolveIpv4(found.address.host, address);
    }
    GenericDevice device(GenericDevice::infoFor(found.address, address), found.address.port);
    device.setReadTimeout(kSerialTimeoutMs);
    std::string model, serial, firmware;
    // A scanner that cannot be asked is listed without its serial number.
    if (device.openForRequests()) {
        if (tavi_sdk::Device *tavi = device.taviDevice()) {
            tavi->querySerial(serial);
        } else {
            // The older family's model and firmware come with the serial number and are dropped
            // here: the listing already has its model from the kind of location.
            device.queryIdentity(model, serial, firmware);
        }
    }
    return serial;
}

// The address as the device wrapper maps a record (one mapping for the whole program).
bool foundScanner(const tavi_sdk::DeviceInfo &info, FoundScanner &scanner) {
    // The cast of a pointer gives null for another kind of location instead of throwing, and
    // `scanner` is then left as it was.
    if (dynamic_cast<const tavi_sdk::NetworkLocation *>(info.location()) == nullptr) {
        return false;
    }
    scanner.family = Tavi;
    const auto model = info.properties().find("model");
    // A record without the property still counts as a scanner, with an empty model.
    scanner.model = model != info.properties().end() ? model->second : std::string();
    scanner.name = info.name();
    scanner.address = GenericDevice::addressOf(GenericDeviceInfo(info));
    return true;
}

// The family is set before the location is checked, so after false `scanner` is partly filled and
// must be discarded, as run() does.
bool foundScanner(const orva20_sdk::DeviceInfo &info, FoundScanner &scanner) {
    scanner.family = Legacy;
    const orva20_sdk::Location &location = info.location();
    if (dynamic_cast<const orva20_sdk::UsbLocation *>(&location)) {
        scanner.model = orva20_sdk::kUsbModelName;
    } else if (dynamic_cast<const orva20_sdk::LanLocation *>(&location)) {
        scanner.model = orva20_sdk::kLanModelName;
    } else {
        return false;
    }
    scanner.address = GenericDevice::addressOf(GenericDeviceInfo(info));
    return true;
}

std::vector<FoundScanner> Discovery::run(double seconds, std::vector<std::string> &warnings,
                                         bool askSerials) {
    // Guards `found` against the callbacks of the two families, which may come at the same time.
    std::mutex mutex;
    std::vector<FoundScanner> found;

    auto &manager = tavi_sdk::DeviceManager::instance();
    auto &notifier = tavi_sdk::DnsSdDeviceNotifier::instance();
    // Without the service now the notifier keeps trying: a daemon that starts in the meantime
    // still counts.
    manager.registerNotifier(&notifier);
    // Registered before startMonitoring(), so that the first devices reported are not missed.
    manager.registerDeviceEventCallback(
        [&](tavi_sdk::DeviceEvent event, const tavi_sdk::DeviceInfo &info) {
            FoundScanner scanner;
            if (event != tavi_sdk::DeviceEvent::Attached || !foundScanner(info, scanner)) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            addOnce(found, std::move(scanner));
        });

    // Stays null when the constructor throws: the search then goes on for the other family alone,
    // with a warning.
    std::unique_ptr<orva20_sdk::DeviceMonitor> monitor;
    try {
        monitor = std::make_unique<orva20_sdk::DeviceMonitor>();
        monitor->registerDeviceEventCallback(
            [&](orva20_sdk::DeviceEvent event, orva20_sdk::DeviceInfo info) {
                FoundScanner scanner;
                if (event != orva20_sdk::DeviceEvent::Attached || !foundScanner(info, scanner)) {
                    return;
                }
                std::lock_guard<std::mutex> lock(mutex);
                addOnce(found, std::move(scanner));
            });
    } catch (const std::exception &e) {
        warnings.push_back(std::string("the ORVA-20 broadcast cannot be sent (") + e.what() +
                           "): ORVA-20 scanners on the LAN cannot be found; connect to them as "
                           "orva20://HOST");
    }

    manager.startMonitoring();
    if (monitor) {
        monitor->startMonitoring();
    }
    // A negative time counts as 0: monitoring starts and is stopped again without a pause.
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
    // Read while monitoring still runs, since the answer should describe the search and not the
    // state after stopping.
    const bool dnsSd = notifier.connected();
    manager.stopMonitoring();
    if (!dnsSd) {
        warnings.push_back(
            "DNS-SD is not available (is avahi-daemon running, and libavahi-compat-libdnssd1 "
            "installed?): TAVI scanners cannot be found; connect to them as tavi://HOST");
    }
    if (monitor) {
        monitor->stopMonitoring();
    }
    manager.registerDeviceEventCallback(nullptr);  // it refers to this frame

    // Serial numbers, asked of many scanners at once; a bounded number of askers, each with its
    // connection's descriptors, so that a plant's worth of scanners stays within the file limit.
    if (askSerials) {
        // Shared by the askers as the index of the next scanner to ask. The atomic increment gives
        // each index to one thread, so no two write the same element, and the list no longer
        // grows. With 200 scanners, 96 threads take the first 96 and each takes another as soon as
        // it is done; with none, no thread is started.
        std::atomic<size_t> next{0};
        std::vector<std::thread> askers;
        const size_t count = std::min(found.size(), kSerialAskers);
        for (size_t i = 0; i < count; ++i) {
            askers.emplace_back([&found, &next] {
                for (size_t k = next++; k < found.size(); k = next++) {
                    found[k].serial = askSerial(found[k]);
                }
            });
        }
        for (std::thread &t : askers) {
            t.join();
        }
    }
    std::sort(found.begin(), found.end(), [](const FoundScanner &a, const FoundScanner &b) {
        if (a.family != b.family) {
            return a.family > b.family;  // newer family first
        }
        // Compared as text and not as numbers: where two addresses differ only in "10" and "9",
        // the one with "10" comes first.
        return a.address.toString() < b.address.toString();
    });
    return found;
}

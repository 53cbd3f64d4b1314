#include "core/ScannerProbe.h"

#include <exception>

#include "core/FailureReason.h"
#include "core/scanners/HostAddress.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/scanner/DeviceInfo.h"
#include "sdk/orva20/transport/LanLocation.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/discovery/DeviceInfo.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace {

ScannerProbe failed(const std::string &problem) {
    ScannerProbe probe;
    probe.problem = problem;
    return probe;
}

ScannerProbe probeTavi(const DeviceAddress &address, uint32_t ip, int timeoutMs) {
    const std::string where = address.toString();
    const auto location = tavi_sdk::NetworkLocation(
        ip, tavi_sdk::NetworkLocation::fromHostOrder(0, address.port).port());
    tavi_sdk::Device device(location);
    device.setTimeout(timeoutMs);
    const int opened = device.DeviceBase::open();
    if (opened != tavi_sdk::RESULT_OK) {
        return failed("no TAVI scanner answers at " + where + ": " +
                      failure_reason::forTaviConnect(opened, timeoutMs));
    }
    std::string model;
    const int asked = device.queryModel(model);
    if (asked != tavi_sdk::RESULT_OK) {
        return failed("the scanner at " + where + " does not say its model (" +
                      failure_reason::forTaviResult(asked) + "): it is no TAVI scanner");
    }
    tavi_sdk::DeviceInfo info(where, &location);
    info.properties()["model"] = model;
    ScannerProbe probe;
    probe.found = std::make_shared<GenericDeviceInfo>(info);
    return probe;
}

ScannerProbe probeLegacy(const DeviceAddress &address, uint32_t ip) {
    const std::string where = address.toString();
    std::unique_ptr<orva20_sdk::Location> location;
    if (address.kind == DeviceAddress::Kind::Usb) {
        location = std::make_unique<orva20_sdk::UsbLocation>(address.bus, address.address);
    } else {
        // The window speaks to older-family scanners on their fixed command port only.
        if (address.port != DeviceAddress::kLegacyDefaultPort) {
            return failed(where + ": the window reaches ORVA-20 scanners on their command port " +
                          std::to_string(DeviceAddress::kLegacyDefaultPort) + " only");
        }
        location = std::make_unique<orva20_sdk::LanLocation>(ip, 0);
    }
    orva20_sdk::Device device(*location);
    const orva20_sdk::Status opened = device.open();
    if (opened != orva20_sdk::Status::Success) {
        return failed("the ORVA-20 scanner at " + where + " cannot be opened: " +
                      failure_reason::forLegacyStatus(static_cast<int>(opened)));
    }
    std::string serial;
    if (!device.getSerialNumber(serial)) {
        return failed("no ORVA-20 scanner answers at " + where);
    }
    ScannerProbe probe;
    probe.found = std::make_shared<GenericDeviceInfo>(orva20_sdk::DeviceInfo(*location));
    return probe;
}

}  // namespace

ScannerProbe ScannerProbe::run(const DeviceAddress &address, int timeoutMs) {
    try {
        if (address.kind == DeviceAddress::Kind::Name) {
            return failed("\"" + address.name +
                          "\" is no address: give tavi://HOST[:PORT], orva20://HOST or "
                          "usb://BUS:ADDR");
        }
        uint32_t ip = 0;
        if (address.kind != DeviceAddress::Kind::Usb && !resolveIpv4(address.host, ip)) {
            return failed("\"" + address.host + "\" has no IPv4 address (the name is unknown)");
        }
        if (address.kind == DeviceAddress::Kind::Tavi) {
            return probeTavi(address, ip, timeoutMs);
        }
        return probeLegacy(address, ip);
    } catch (const std::exception &e) {
        return failed(address.toString() + " cannot be checked: " + e.what());
    }
}

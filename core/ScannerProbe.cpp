/*
 * Finds out whether a scanner answers at an address and hands back either a record for it or a
 * sentence saying why not. run first rules out what it can before opening a device (names, other
 * ports, unknown hosts), then opens it and, for the newer family, asks its model. The first check
 * that fails ends the run through failed(), and a standard exception becomes a problem too.
 */
#include "core/ScannerProbe.h"

#include <exception>

#include "core/FailureReason.h"
#include "core/GenericDevice.h"
#include "core/HostAddress.h"
#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Device.h"
#include "sdk/tavi/discovery/DeviceInfo.h"

namespace {

ScannerProbe failed(const std::string &problem) {
    ScannerProbe probe;
    probe.problem = problem;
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
        const std::string where = address.toString();
        // The window speaks to older-family scanners on their fixed command port only.
        if (address.kind == DeviceAddress::Kind::Legacy &&
            address.port != DeviceAddress::kLegacyDefaultPort) {
            return failed(where + ": the window reaches ORVA-20 scanners on their command port " +
                          std::to_string(DeviceAddress::kLegacyDefaultPort) + " only");
        }
        // Stays 0 for a USB address, which has no host to look up.
        uint32_t ip = 0;
        if (address.kind != DeviceAddress::Kind::Usb && !resolveIpv4(address.host, ip)) {
            return failed("\"" + address.host + "\" has no IPv4 address (the name is unknown)");
        }
        // The same road as a row's: a scanner that answers requests (an older-family LAN
        // scanner's data port is asked when the row opens it).
        const GenericDeviceInfo record = GenericDevice::infoFor(address, ip);
        GenericDevice device(record);
        device.setReadTimeout(timeoutMs);
        const bool newer = address.kind == DeviceAddress::Kind::Tavi;
        if (!device.openForRequests()) {
            return failed(std::string(newer ? "no TAVI" : "no ORVA-20") + " scanner answers at " +
                          where + ": " + device.lastFailure());
        }
        ScannerProbe probe;
        // For the older family a successful open is the whole check, so the record built from the
        // address is returned unchanged.
        if (!newer) {
            probe.found = std::make_shared<GenericDeviceInfo>(record);
            return probe;
        }
        std::string model;
        // An open connection does not settle it for the newer family: the peer must also answer
        // this query.
        const int asked = device.taviDevice()->queryModel(model);
        if (asked != tavi_sdk::RESULT_OK) {
            return failed("the scanner at " + where + " does not say its model (" +
                          failure_reason::forTaviResult(asked) + "): it is no TAVI scanner");
        }
        // The model goes into a new info at the same location, since `record` is const and was
        // built before the answer came.
        tavi_sdk::DeviceInfo info(where, record.taviInfo()->location());
        info.properties()["model"] = model;
        probe.found = std::make_shared<GenericDeviceInfo>(info);
        return probe;
    } catch (const std::exception &e) {
        return failed(address.toString() + " cannot be checked: " + e.what());
    }
}

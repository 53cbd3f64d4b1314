#include "cli/Setting.h"

#include <cctype>
#include <cstdio>

#include "cli/Scanner.h"
#include "core/Ipv4Text.h"
#include "sdk/orva20/device/Device.h"
#include "sdk/orva20/transport/UsbLocation.h"
#include "sdk/tavi/device/Device.h"

namespace {

using Kind = Setting::Kind;
using Value = Setting::Value;

int legacy(bool ok) {
    return ok ? 0 : Setting::kLegacyFailed;
}

bool parseLong(const std::string &text, long &out) {
    if (text.empty() || text.size() > 11) {
        return false;
    }
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) {
        return false;
    }
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = text[0] == '-' ? -value : value;
    return true;
}

// The newer family's settings, named as on the wire.
std::vector<Setting> taviSettings() {
    std::vector<Setting> list;
    auto text = [&](const char *name, int (tavi_sdk::Device::*query)(std::string &)) {
        Setting s;
        s.name = name;
        s.kind = Kind::Text;
        s.get = [query](Scanner &scanner, Value &v) { return (scanner.tavi()->*query)(v.text); };
        list.push_back(s);
    };
    auto persist = [](Scanner &scanner) { return scanner.tavi()->persistSettings(); };
    auto integer = [&](const char *name, int (tavi_sdk::Device::*get)(int32_t &),
                       int (tavi_sdk::Device::*set)(int32_t), long min, long max, bool reboot,
                       bool stored) {
        Setting s;
        s.name = name;
        s.kind = Kind::Int;
        s.minimum = min;
        s.maximum = max;
        s.needsReboot = reboot;
        s.get = [get](Scanner &scanner, Value &v) {
            int32_t n = 0;
            const int r = (scanner.tavi()->*get)(n);
            v.number = n;
            return r;
        };
        s.set = [set](Scanner &scanner, const Value &v) {
            return (scanner.tavi()->*set)(static_cast<int32_t>(v.number));
        };
        if (stored) {
            s.persist = persist;
        }
        list.push_back(s);
        return &list.back();
    };
    auto boolean = [&](const char *name, int (tavi_sdk::Device::*get)(bool &),
                       int (tavi_sdk::Device::*set)(bool), bool reboot, bool stored) {
        Setting s;
        s.name = name;
        s.kind = Kind::Bool;
        s.needsReboot = reboot;
        s.get = [get](Scanner &scanner, Value &v) { return (scanner.tavi()->*get)(v.flag); };
        s.set = [set](Scanner &scanner, const Value &v) { return (scanner.tavi()->*set)(v.flag); };
        if (stored) {
            s.persist = persist;
        }
        list.push_back(s);
    };
    auto address = [&](const char *name, Kind kind, int (tavi_sdk::Device::*get)(uint32_t &),
                       int (tavi_sdk::Device::*set)(uint32_t)) {
        Setting s;
        s.name = name;
        s.kind = kind;
        s.needsReboot = true;
        s.get = [get](Scanner &scanner, Value &v) { return (scanner.tavi()->*get)(v.address); };
        s.set = [set](Scanner &scanner, const Value &v) {
            return (scanner.tavi()->*set)(v.address);
        };
        s.persist = persist;
        list.push_back(s);
    };

    text("identity.model", &tavi_sdk::Device::queryModel);
    text("identity.serial", &tavi_sdk::Device::querySerial);
    text("version.firmware", &tavi_sdk::Device::queryFirmwareVersion);
    text("version.hardware", &tavi_sdk::Device::queryHardwareVersion);
    text("status.state", &tavi_sdk::Device::queryState);
    {
        Setting s;
        s.name = "status.motorFrequency";
        s.kind = Kind::Real;
        s.unit = "Hz";
        s.get = [](Scanner &scanner, Value &v) {
            return scanner.tavi()->queryMotorFrequency(v.real);
        };
        list.push_back(s);
    }
    address("connectivity.network.ipv4.address", Kind::Address, &tavi_sdk::Device::getIpv4Address,
            &tavi_sdk::Device::setIpv4Address);
    address("connectivity.network.ipv4.subnet", Kind::Mask, &tavi_sdk::Device::getIpv4Subnet,
            &tavi_sdk::Device::setIpv4Subnet);
    boolean("transport.oob.enabled", &tavi_sdk::Device::getOobEnabled,
            &tavi_sdk::Device::setOobEnabled, true, true);
    {
        Setting s;
        s.name = "transport.oob.targetPort";
        s.kind = Kind::Port;
        s.needsReboot = true;
        s.get = [](Scanner &scanner, Value &v) {
            uint16_t port = 0;
            const int r = scanner.tavi()->getOobTargetPort(port);
            v.number = portNumber(port);
            return r;
        };
        s.set = [](Scanner &scanner, const Value &v) {
            return scanner.tavi()->setOobTargetPort(
                networkOrderPort(static_cast<uint16_t>(v.number)));
        };
        s.persist = persist;
        list.push_back(s);
    }
    integer("scan.frequency", &tavi_sdk::Device::getScanFrequency,
            &tavi_sdk::Device::setScanFrequency, 10, 30, true, true)
        ->choices = {10, 15, 20, 25, 30};
    list.back().unit = "Hz";
    boolean("filters.shadowFilter.enabled", &tavi_sdk::Device::getShadowFilterEnabled,
            &tavi_sdk::Device::setShadowFilterEnabled, false, true);
    integer("filters.shadowFilter.strength", &tavi_sdk::Device::getShadowFilterStrength,
            &tavi_sdk::Device::setShadowFilterStrength, 0, 100, false, true);
    boolean("filters.outlierFilter.enabled", &tavi_sdk::Device::getOutlierFilterEnabled,
            &tavi_sdk::Device::setOutlierFilterEnabled, false, false);
    integer("filters.outlierFilter.strength", &tavi_sdk::Device::getOutlierFilterStrength,
            &tavi_sdk::Device::setOutlierFilterStrength, 0, 100, false, false);
    integer("rangefinder.backgroundIntensityThreshold",
            &tavi_sdk::Device::getBackgroundIntensityThreshold,
            &tavi_sdk::Device::setBackgroundIntensityThreshold, 0, 4095, false, false);
    boolean("calibration.enabled", &tavi_sdk::Device::getCalibrationEnabled,
            &tavi_sdk::Device::setCalibrationEnabled, false, false);
    return list;
}

// The older family's fields, under names in the same style.
std::vector<Setting> legacySettings() {
    std::vector<Setting> list;
    {
        Setting s;
        s.name = "identity.model";
        s.get = [](Scanner &scanner, Value &v) {
            v.text = scanner.model();
            return 0;
        };
        list.push_back(s);
    }
    {
        Setting s;
        s.name = "identity.serial";
        s.get = [](Scanner &scanner, Value &v) {
            std::string serial;
            const bool ok = scanner.legacy()->getSerialNumber(serial);
            v.text = untilZero(serial);
            return legacy(ok);
        };
        list.push_back(s);
    }
    auto address = [&](const char *name, Kind kind, bool (orva20_sdk::Device::*get)(uint32_t &),
                       bool (orva20_sdk::Device::*set)(uint32_t), bool broadcast) {
        Setting s;
        s.name = name;
        s.kind = kind;
        s.allowBroadcast = broadcast;
        s.needsReboot = true;
        s.storedBySet = true;
        s.get = [get](Scanner &scanner, Value &v) {
            return legacy((scanner.legacy()->*get)(v.address));
        };
        s.set = [set](Scanner &scanner, const Value &v) {
            return legacy((scanner.legacy()->*set)(v.address));
        };
        list.push_back(s);
    };
    address("network.address", Kind::Address, &orva20_sdk::Device::getNetworkAddress,
            &orva20_sdk::Device::setNetworkAddress, false);
    address("network.subnet", Kind::Mask, &orva20_sdk::Device::getSubnetMask,
            &orva20_sdk::Device::setSubnetMask, false);
    address("network.peerAddress", Kind::Address, &orva20_sdk::Device::getPeerAddress,
            &orva20_sdk::Device::setPeerAddress, true);
    {
        Setting s;
        s.name = "network.dataPort";
        s.kind = Kind::Port;
        s.needsReboot = true;
        s.storedBySet = true;
        s.get = [](Scanner &scanner, Value &v) {
            uint16_t port = 0;
            const bool ok = scanner.legacy()->getDataChannelPort(port);
            v.number = portNumber(port);
            return legacy(ok);
        };
        s.set = [](Scanner &scanner, const Value &v) {
            return legacy(scanner.legacy()->setDataChannelPort(
                networkOrderPort(static_cast<uint16_t>(v.number))));
        };
        list.push_back(s);
    }
    {
        Setting s;
        s.name = "calibration.offset";
        s.kind = Kind::Int;
        s.minimum = 0;
        s.maximum = 65535;
        s.get = [](Scanner &scanner, Value &v) {
            uint32_t offset = 0;
            const bool ok = scanner.legacy()->getCalibrationOffset(offset);
            v.number = static_cast<long>(offset);
            return legacy(ok);
        };
        s.set = [](Scanner &scanner, const Value &v) {
            return legacy(scanner.legacy()->setCalibrationOffset(static_cast<uint16_t>(v.number)));
        };
        s.persist = [](Scanner &scanner) {
            return legacy(scanner.legacy()->persistCalibrationOffset());
        };
        list.push_back(s);
    }
    return list;
}

}  // namespace

const std::vector<Setting> &Setting::all(DeviceFamily family) {
    static const std::vector<Setting> tavi = taviSettings();
    static const std::vector<Setting> older = legacySettings();
    return family == Tavi ? tavi : older;
}

const Setting *Setting::find(DeviceFamily family, const std::string &name) {
    for (const Setting &s : all(family)) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

std::string Setting::allowed() const {
    switch (kind) {
        case Kind::Bool:
            return "true or false";
        case Kind::Port:
            return "a port from 1 to 65535";
        case Kind::Address:
            return allowBroadcast ? "an IPv4 address such as 192.168.10.20, not 0.0.0.0"
                                  : "an IPv4 address such as 192.168.10.20, not 0.0.0.0, "
                                    "255.255.255.255, 127.x.x.x or multicast";
        case Kind::Mask:
            return "a subnet mask such as 255.255.255.0 (contiguous ones, not 0.0.0.0 or "
                   "255.255.255.255)";
        case Kind::Int:
            if (!choices.empty()) {
                std::string words;
                for (size_t i = 0; i < choices.size(); ++i) {
                    words += (i == 0                    ? ""
                              : i + 1 == choices.size() ? " or "
                                                        : ", ") +
                             std::to_string(choices[i]);
                }
                return words;
            }
            return std::to_string(minimum) + " to " + std::to_string(maximum);
        case Kind::Text:
        case Kind::Real:
            break;
    }
    return "nothing: it is read only";
}

bool Setting::parse(const std::string &text, Value &value, std::string &reason) const {
    reason = name + " takes " + allowed() + ", not \"" + text + "\"";
    switch (kind) {
        case Kind::Bool:
            if (text == "true" || text == "on" || text == "1") {
                value.flag = true;
                return true;
            }
            if (text == "false" || text == "off" || text == "0") {
                value.flag = false;
                return true;
            }
            return false;
        case Kind::Port: {
            long n = 0;
            if (!parseLong(text, n) || n < 1 || n > 65535) {
                return false;
            }
            value.number = n;
            return true;
        }
        case Kind::Int: {
            long n = 0;
            if (!parseLong(text, n)) {
                return false;
            }
            if (!choices.empty()) {
                for (long c : choices) {
                    if (c == n) {
                        value.number = n;
                        return true;
                    }
                }
                return false;
            }
            if (n < minimum || n > maximum) {
                return false;
            }
            value.number = n;
            return true;
        }
        case Kind::Address:
        case Kind::Mask: {
            uint32_t networkOrder = 0;
            if (!parseDottedQuad(text, networkOrder)) {
                return false;
            }
            const uint32_t host = hostOrder(networkOrder);
            if (host == 0 || (host == 0xFFFFFFFFu && !(kind == Kind::Address && allowBroadcast))) {
                return false;
            }
            if (kind == Kind::Mask) {
                const uint32_t inverted = ~host;
                if ((inverted & (inverted + 1)) != 0) {
                    return false;  // ones must be contiguous from the top
                }
            } else if (!allowBroadcast && ((host >> 24) == 127 || (host >> 28) >= 0xE)) {
                return false;
            }
            value.address = networkOrder;
            return true;
        }
        case Kind::Text:
        case Kind::Real:
            break;
    }
    reason = name + " is read only";
    return false;
}

std::string Setting::format(const Value &value) const {
    switch (kind) {
        case Kind::Text:
            return value.text;
        case Kind::Real: {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", value.real);
            return text;
        }
        case Kind::Int:
        case Kind::Port:
            return std::to_string(value.number);
        case Kind::Bool:
            return value.flag ? "true" : "false";
        case Kind::Address:
        case Kind::Mask:
            return dottedQuad(value.address);
    }
    return std::string();
}

#include "sdk/tavi/device/Device.h"

#include <variant>

#include "sdk/tavi/device/ScanDecoder.h"
#include "sdk/tavi/device/SettingEntries.h"
#include "sdk/tavi/transport/NetworkLocation.h"

namespace tavi_sdk {
namespace {

constexpr const char *kSettingsGet = "settings/get";
constexpr const char *kSettingsSet = "settings/set";
constexpr const char *kQueryInfo = "device/queryInfo";

// The reference points into the response document, which must therefore outlive it.
const rapidjson::Value &resultOf(const rapidjson::Document &response) {
    return response["result"];  // present whenever executeRequest returned RESULT_OK
}

}  // namespace

Device::Device(const Location &location) : DeviceBase(location) {}

Device::~Device() = default;

int Device::open() {
    int result = DeviceBase::open();
    if (result != RESULT_OK) {
        return result;
    }
    bool oob = false;
    // Unlike a failed port query below, a failure here does not fail the open: it counts as "not
    // enabled" and the connection stays up.
    if (getOobEnabled(oob) != RESULT_OK || !oob) {
        return RESULT_OK;  // scan blocks come as notifications
    }
    uint16_t port = 0;
    // With the channel enabled but its port unknown there is nothing to bind, so the connection is
    // dropped rather than left half set up.
    if (getOobTargetPort(port) != RESULT_OK) {
        close();
        return RESULT_FAILED;
    }
    // Address 0 binds on all local interfaces, and port is already in the network byte order that
    // getOobTargetPort produces.
    result = session_->openDataChannel(NetworkLocation(0, port));
    // Closing leaves no connected session behind a failed open, while result still holds the
    // reason the bind failed.
    if (result != RESULT_OK) {
        close();
    }
    return result;
}

int Device::getInt(const char *method, const char *entry, bool vendor, int32_t &value) {
    rapidjson::Document response;
    const int result = request(method, response, entry, nullptr, vendor);
    if (result != RESULT_OK)
        return result;
    const auto &v = resultOf(response);
    // IsInt accepts only integers that fit in 32 bits: 50 passes, while 50.0 and 3000000000 are
    // refused and leave value untouched.
    if (!v.IsInt())
        return RESULT_PROTOCOL_ERROR;
    value = v.GetInt();
    return RESULT_OK;
}

int Device::setInt(const char *method, const char *entry, bool vendor, int32_t value) {
    rapidjson::Document response;
    const rapidjson::Value v(value);
    return request(method, response, entry, &v, vendor);
}

int Device::getBool(const char *method, const char *entry, bool vendor, bool &value) {
    rapidjson::Document response;
    const int result = request(method, response, entry, nullptr, vendor);
    if (result != RESULT_OK)
        return result;
    value = resultOf(response).IsTrue();  // only JSON true counts as true
    return RESULT_OK;
}

int Device::setBool(const char *method, const char *entry, bool vendor, bool value) {
    rapidjson::Document response;
    const rapidjson::Value v(value);
    return request(method, response, entry, &v, vendor);
}

int Device::getAddress(const char *entry, uint32_t &address) {
    rapidjson::Document response;
    const int result = request(kSettingsGet, response, entry);
    if (result != RESULT_OK)
        return result;
    const auto &v = resultOf(response);
    // The entry holds an address without a port, so 0 fills that place and only parsed.address()
    // is used.
    NetworkLocation parsed;
    if (!v.IsString() ||
        !NetworkLocation::fromString(std::string(v.GetString(), v.GetStringLength()), 0, parsed)) {
        return RESULT_PROTOCOL_ERROR;
    }
    address = parsed.address();
    return RESULT_OK;
}

int Device::setAddress(const char *entry, uint32_t address) {
    rapidjson::Document response;
    const std::string text = NetworkLocation(address, 0).addressString();
    // A Document brings the allocator that the string copy needs, and it can be passed to request
    // because a Document is also a Value.
    rapidjson::Document value;
    value.SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()),
                    value.GetAllocator());
    return request(kSettingsSet, response, entry, &value);
}

int Device::queryString(const char *entry, std::string &value) {
    rapidjson::Document response;
    const int result = request(kQueryInfo, response, entry);
    if (result != RESULT_OK)
        return result;
    const auto &v = resultOf(response);
    if (!v.IsString())
        return RESULT_PROTOCOL_ERROR;
    value.assign(v.GetString());  // up to the first NUL
    return RESULT_OK;
}

int Device::getBackgroundIntensityThreshold(int32_t &value) {
    return getInt(kSettingsGet, entry::kBackgroundIntensityThreshold, true, value);
}
int Device::setBackgroundIntensityThreshold(int32_t value) {
    return setInt(kSettingsSet, entry::kBackgroundIntensityThreshold, true, value);
}
// Calibration has its own pair of methods instead of settings/get and settings/set. Like the
// background intensity threshold, it is sent with the vendor flag.
int Device::getCalibrationEnabled(bool &enabled) {
    return getBool("calibration/get", entry::kCalibrationEnabled, true, enabled);
}
int Device::setCalibrationEnabled(bool enabled) {
    return setBool("calibration/set", entry::kCalibrationEnabled, true, enabled);
}
int Device::getIpv4Address(uint32_t &address) {
    return getAddress(entry::kIpv4Address, address);
}
int Device::setIpv4Address(uint32_t address) {
    return setAddress(entry::kIpv4Address, address);
}
int Device::getIpv4Subnet(uint32_t &subnet) {
    return getAddress(entry::kIpv4Subnet, subnet);
}
int Device::setIpv4Subnet(uint32_t subnet) {
    return setAddress(entry::kIpv4Subnet, subnet);
}
int Device::getOobEnabled(bool &enabled) {
    return getBool(kSettingsGet, entry::kOobEnabled, false, enabled);
}
// This changes only the scanner's setting. The data channel is bound in open(), so after a change
// here or to the target port the device must be closed and opened again for this side to follow.
int Device::setOobEnabled(bool enabled) {
    return setBool(kSettingsSet, entry::kOobEnabled, false, enabled);
}

int Device::getOobTargetPort(uint16_t &port) {
    rapidjson::Document response;
    const int result = request(kSettingsGet, response, entry::kOobTargetPort);
    if (result != RESULT_OK)
        return result;
    const auto &v = resultOf(response);
    uint64_t bits = 0;
    if (v.IsUint64()) {
        bits = v.GetUint64();
    } else if (v.IsInt64()) {
        bits = static_cast<uint64_t>(v.GetInt64());
    } else {
        return RESULT_PROTOCOL_ERROR;
    }
    // Only the low 16 bits count, so a port sent as a negative 16-bit number still works: -15536
    // becomes 50000. The result is then put in network byte order, the form open() passes on.
    port = NetworkLocation::fromHostOrder(0, static_cast<uint16_t>(bits)).port();
    return RESULT_OK;
}

int Device::setOobTargetPort(uint16_t port) {
    // The port goes out as a host-order number, the reverse of getOobTargetPort, so a value read
    // there can be written back unchanged.
    return setInt(kSettingsSet, entry::kOobTargetPort, false, NetworkLocation(0, port).hostPort());
}

int Device::getOutlierFilterEnabled(bool &enabled) {
    return getBool(kSettingsGet, entry::kOutlierFilterEnabled, false, enabled);
}
int Device::setOutlierFilterEnabled(bool enabled) {
    return setBool(kSettingsSet, entry::kOutlierFilterEnabled, false, enabled);
}
int Device::getOutlierFilterStrength(int32_t &strength) {
    return getInt(kSettingsGet, entry::kOutlierFilterStrength, false, strength);
}
int Device::setOutlierFilterStrength(int32_t strength) {
    return setInt(kSettingsSet, entry::kOutlierFilterStrength, false, strength);
}
int Device::getShadowFilterEnabled(bool &enabled) {
    return getBool(kSettingsGet, entry::kShadowFilterEnabled, false, enabled);
}
int Device::setShadowFilterEnabled(bool enabled) {
    return setBool(kSettingsSet, entry::kShadowFilterEnabled, false, enabled);
}
int Device::getShadowFilterStrength(int32_t &strength) {
    return getInt(kSettingsGet, entry::kShadowFilterStrength, false, strength);
}
int Device::setShadowFilterStrength(int32_t strength) {
    return setInt(kSettingsSet, entry::kShadowFilterStrength, false, strength);
}
int Device::getScanFrequency(int32_t &hz) {
    return getInt(kSettingsGet, entry::kScanFrequency, false, hz);
}
int Device::setScanFrequency(int32_t hz) {
    return setInt(kSettingsSet, entry::kScanFrequency, false, hz);
}
int Device::persistSettings() {
    return simpleRequest("settings/persist");
}

int Device::queryFirmwareVersion(std::string &version) {
    return queryString(entry::kFirmwareVersion, version);
}
int Device::queryHardwareVersion(std::string &version) {
    return queryString(entry::kHardwareVersion, version);
}
int Device::queryModel(std::string &model) {
    return queryString(entry::kModel, model);
}
int Device::querySerial(std::string &serial) {
    return queryString(entry::kSerial, serial);
}
int Device::queryState(std::string &state) {
    return queryString(entry::kState, state);
}

int Device::queryMotorFrequency(double &hz) {
    rapidjson::Document response;
    const int result = request(kQueryInfo, response, entry::kMotorFrequency);
    if (result != RESULT_OK)
        return result;
    const auto &v = resultOf(response);
    // IsNumber lets integers through as well, so a frequency sent as 10 yields 10.0.
    if (!v.IsNumber())
        return RESULT_PROTOCOL_ERROR;
    hz = v.GetDouble();
    return RESULT_OK;
}

int Device::startStreaming() {
    return simpleRequest("scan/startStreaming");
}
int Device::stopStreaming() {
    return simpleRequest("scan/stopStreaming");
}

int Device::readScanBlock(ScanBlock &block) {
    Session::Notification &notification = notification_;
    std::vector<uint8_t> datagram;
    const int result = session_->pollNotification(notification, datagram);
    if (result != RESULT_OK) {
        return result;
    }
    if (const auto *scan = std::get_if<ScanNotification>(&notification)) {
        return decodeLaserScanNotification(*scan, block, scratch_);
    }
    if (const auto *document = std::get_if<rapidjson::Document>(&notification)) {
        if (document->IsObject())
            return decodeLaserScanNotification(*document, block, scratch_);
    }
    return decodeDatagram(datagram.data(), datagram.size(), block);
}

int64_t Device::lastBlockArrivalNs() const {
    return session_->lastArrivalNs();
}

// No answer is awaited and no result is reported, so the caller cannot tell from this call whether
// the scanner restarts. The session is not closed here either.
void Device::rebootToBootloader() {
    rapidjson::Document request = session_->createRequest();
    request["method"].SetString(rapidjson::StringRef("device/rebootToBootloader"));
    session_->sendRequest(std::move(request));
}

}  // namespace tavi_sdk

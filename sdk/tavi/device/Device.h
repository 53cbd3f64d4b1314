#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/tavi/device/DeviceBase.h"
#include "sdk/tavi/device/ScanBlock.h"

namespace tavi_sdk {

// A running newer-family scanner. Every operation is one request and blocks for at most the
// session timeout; it returns a ResultCode and writes an output only on RESULT_OK. A result of
// the wrong JSON type gives RESULT_PROTOCOL_ERROR. Addresses and ports are in network byte
// order. One thread may read blocks while another issues requests.
class Device : public DeviceBase {
public:
    explicit Device(const Location &location);
    ~Device() override;

    // Connects; when "transport.oob.enabled" is true also binds the data channel on
    // 0.0.0.0:"transport.oob.targetPort" (RESULT_ADDRESS_IN_USE when taken; closed again).
    int open() override;

    int getBackgroundIntensityThreshold(int32_t &value);
    int setBackgroundIntensityThreshold(int32_t value);
    int getCalibrationEnabled(bool &enabled);
    int setCalibrationEnabled(bool enabled);
    int getIpv4Address(uint32_t &address);
    int setIpv4Address(uint32_t address);
    int getIpv4Subnet(uint32_t &subnet);
    int setIpv4Subnet(uint32_t subnet);
    int getOobEnabled(bool &enabled);
    int setOobEnabled(bool enabled);
    int getOobTargetPort(uint16_t &port);
    int setOobTargetPort(uint16_t port);
    int getOutlierFilterEnabled(bool &enabled);
    int setOutlierFilterEnabled(bool enabled);
    int getOutlierFilterStrength(int32_t &strength);
    int setOutlierFilterStrength(int32_t strength);
    int getShadowFilterEnabled(bool &enabled);
    int setShadowFilterEnabled(bool enabled);
    int getShadowFilterStrength(int32_t &strength);
    int setShadowFilterStrength(int32_t strength);
    int getScanFrequency(int32_t &hz);
    int setScanFrequency(int32_t hz);
    int persistSettings();

    int queryFirmwareVersion(std::string &version);
    int queryHardwareVersion(std::string &version);
    int queryModel(std::string &model);
    int querySerial(std::string &serial);
    int queryState(std::string &state);
    int queryMotorFrequency(double &hz);

    int startStreaming();
    int stopStreaming();

    // Waits up to the timeout for the next notification or datagram and decodes it into
    // `block`. RESULT_TIMED_OUT when none came, RESULT_PROTOCOL_ERROR for a malformed
    // notification, RESULT_FAILED when closed. From one reader thread.
    int readScanBlock(ScanBlock &block);
    // When the block that the last successful readScanBlock returned reached the host
    // (CLOCK_REALTIME, nanoseconds since the epoch): a reader is woken once per scan, so its own
    // clock would give a scan's earlier blocks the arrival of its last. Reader thread only.
    int64_t lastBlockArrivalNs() const;

    // Sends "device/rebootToBootloader" without waiting for an answer.
    void rebootToBootloader();

private:
    int getInt(const char *method, const char *entry, bool vendor, int32_t &value);
    int setInt(const char *method, const char *entry, bool vendor, int32_t value);
    int getBool(const char *method, const char *entry, bool vendor, bool &value);
    int setBool(const char *method, const char *entry, bool vendor, bool value);
    int getAddress(const char *entry, uint32_t &address);
    int setAddress(const char *entry, uint32_t address);
    int queryString(const char *entry, std::string &value);

    // Reader thread only: intensities while decoding, and the last notification polled, whose
    // buffers the next poll hands back to the session.
    std::vector<uint8_t> scratch_;
    Session::Notification notification_;
};

}  // namespace tavi_sdk

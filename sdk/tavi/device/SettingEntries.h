#pragma once

// The names the scanner gives its settings and identity entries on the wire ("entry" in
// "settings/get", "settings/set", "calibration/get", "calibration/set" and "device/queryInfo").
// Everything that names an entry takes it from here.
namespace tavi_sdk {
namespace entry {

constexpr const char *kModel = "identity.model";
constexpr const char *kSerial = "identity.serial";
constexpr const char *kFirmwareVersion = "version.firmware";
constexpr const char *kHardwareVersion = "version.hardware";
constexpr const char *kState = "status.state";
constexpr const char *kMotorFrequency = "status.motorFrequency";

constexpr const char *kIpv4Address = "connectivity.network.ipv4.address";
constexpr const char *kIpv4Subnet = "connectivity.network.ipv4.subnet";
constexpr const char *kOobEnabled = "transport.oob.enabled";
constexpr const char *kOobTargetPort = "transport.oob.targetPort";
constexpr const char *kScanFrequency = "scan.frequency";
constexpr const char *kShadowFilterEnabled = "filters.shadowFilter.enabled";
constexpr const char *kShadowFilterStrength = "filters.shadowFilter.strength";
constexpr const char *kOutlierFilterEnabled = "filters.outlierFilter.enabled";
constexpr const char *kOutlierFilterStrength = "filters.outlierFilter.strength";
constexpr const char *kBackgroundIntensityThreshold = "rangefinder.backgroundIntensityThreshold";
constexpr const char *kCalibrationEnabled = "calibration.enabled";

}  // namespace entry
}  // namespace tavi_sdk

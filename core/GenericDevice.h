#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/GenericDeviceInfo.h"

struct LaserScan;

namespace orva20_sdk {
class Device;
}
namespace tavi_sdk {
class Device;
}

// A list item's family-neutral handle on its scanner: creates the family's SDK device (not
// opened), opens and closes it, and assembles one complete LaserScan at a time from the
// family's blocks. The newer-family device is shared so that a firmware update dialog can keep
// it alive after the item is gone.
class GenericDevice {
public:
    explicit GenericDevice(const GenericDeviceInfo &info);
    ~GenericDevice();
    GenericDevice(const GenericDevice &) = delete;
    GenericDevice &operator=(const GenericDevice &) = delete;

    const GenericDeviceInfo &info() const { return info_; }
    DeviceFamily family() const { return info_.family(); }
    // Null for the other family.
    orva20_sdk::Device *legacyDevice() const { return legacyDevice_.get(); }
    tavi_sdk::Device *taviDevice() const { return taviDevice_.get(); }
    std::shared_ptr<tavi_sdk::Device> sharedTaviDevice() const { return taviDevice_; }

    // GUI thread, before the scan thread starts. Newer family: connects and starts streaming;
    // a device that will not stream is closed again.
    bool open();
    // GUI thread, after the scan thread has been joined. Unless failed, the newer family is
    // told to stop streaming first.
    void close(bool failed);
    bool isOpen() const { return open_; }
    // Scan thread. Fills one complete scan; false on time-out, transport error, bad data or
    // any library exception, and the caller drops the scan. With `keepReading`, the read also
    // fails as soon as the flag is found cleared before a block: a scanner that keeps sending
    // blocks without ever completing a scan cannot hold up whoever stops the reader for longer
    // than one block's time-out.
    bool readLaserScan(LaserScan &scan);
    bool readLaserScan(LaserScan &scan, const std::atomic<bool> &keepReading);

    // Why the last open() or readLaserScan() failed, e.g. "connection refused" or "stream
    // stalled: no scan for 3 s"; empty before the first failure. Written by whichever thread
    // failed: read it on the GUI thread once the scan thread has been joined.
    const std::string &lastFailure() const { return lastFailure_; }

    // GUI thread. Sends the family's reboot request; a closed device is opened for it and
    // closed again (nothing streams). False, with the reason in `failure`, when the scanner
    // cannot be reached or (older family) does not acknowledge the request.
    bool reboot(std::string &failure);

private:
    bool openDevice();

    GenericDeviceInfo info_;
    std::unique_ptr<orva20_sdk::Device> legacyDevice_;
    std::shared_ptr<tavi_sdk::Device> taviDevice_;
    bool open_ = false;
    std::string lastFailure_;
};

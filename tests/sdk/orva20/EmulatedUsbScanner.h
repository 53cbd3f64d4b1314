#pragma once

// USB scanners emulated with umockdev: sysfs entries and device nodes in a testbed, and an ioctl
// handler per device node that answers libusb's usbdevfs calls (claim, configuration, URB
// submit/reap/discard) the way the scanner would. Needs the umockdev preload library
// (run the test under umockdev-wrapper).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace orva20_test {

class EmulatedUsbScanner {
public:
    // How the emulated device behaves; changed by tests at any time.
    struct Behaviour {
        bool unconfigured = false;  // claiming interface 0 fails until configuration 1 is set
        bool holdRequests = false;  // OUT transfers are never completed by the device
        bool unplugged = false;     // transfers end with ENODEV, new ones are refused
        std::uint16_t calibrationOffset = 123;
    };

    EmulatedUsbScanner(UMockdevTestbed *testbed, int bus, int address, std::uint16_t vendor,
                       std::uint16_t product);
    ~EmulatedUsbScanner();

    void setBehaviour(const Behaviour &behaviour);
    // Ends every pending transfer with "no device" and refuses new ones.
    void unplug();

    int submitted(unsigned char endpoint) const;
    int setConfigurationValue() const;
    // Claims of interface 0 asked for, granted or not. As the kernel does, the interface is
    // held by one claim until it is released: another claim meanwhile fails with EBUSY.
    int claims() const;
    // Waits (up to a generous minute) until that many claims have been asked for.
    bool waitForClaims(int count) const;

private:
    struct Urb {
        UMockdevIoctlData *urb = nullptr;
        UMockdevIoctlData *buffer = nullptr;
        unsigned long clientAddress = 0;
        unsigned char endpoint = 0;
        int status = 0;
        int actualLength = 0;
    };

    static int onIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, void *self);
    bool handle(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client);
    void complete(Urb urb, const std::vector<std::uint8_t> &bytes, int status);
    void serveResponses();
    std::vector<std::uint8_t> nextScanPacket();

    std::string devnode_;
    UMockdevTestbed *testbed_;
    UMockdevIoctlBase *handler_;
    mutable std::mutex mutex_;
    Behaviour behaviour_;
    std::vector<Urb> pending_;
    std::deque<Urb> ready_;
    std::deque<std::vector<std::uint8_t>> responses_;
    std::map<unsigned char, int> submitted_;
    int configuration_ = 0;
    int claims_ = 0;
    bool claimed_ = false;
    mutable std::condition_variable claimsChanged_;
    unsigned scanCounter_ = 0;
};

// The testbed with the sysfs entry of one USB device (bus/address/ids) and its device node.
void addUsbDevice(UMockdevTestbed *testbed, int bus, int address, std::uint16_t vendor,
                  std::uint16_t product);

}  // namespace orva20_test

/*
 * Plays the kernel's side of usbdevfs for one umockdev device node: the ioctls libusb issues there
 * reach onIoctl, which passes them to handle. A submitted URB either finishes at once or waits in
 * pending_; complete puts finished ones into ready_, from where a reap ioctl gives them back.
 * Requests on endpoint 0x02 produce entries in responses_, which transfers on 0x82 pick up, while
 * transfers on 0x81 are filled with generated scan packets straight away. The ioctl handler and
 * the test's own calls share the flags, queues and counters, so mutex_ guards them.
 */
#include "tests/sdk/orva20/EmulatedUsbScanner.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <umockdev.h>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Command.h"
#include "sdk/orva20/packets/PacketEncoder.h"

namespace orva20_test {

using namespace orva20_sdk;

namespace {

// Bus 1 and address 5 give "/dev/bus/usb/001/005". The entry written by addUsbDevice has to name
// the same node, or the ioctl handler would sit on a path no device uses.
std::string devnodeOf(int bus, int address) {
    char text[64];
    std::snprintf(text, sizeof text, "/dev/bus/usb/%03d/%03d", bus, address);
    return text;
}

// Device descriptor, then one configuration with interface 0 and bulk endpoints 0x02, 0x82,
// 0x81, as hex text for the sysfs "descriptors" attribute.
std::string descriptorsHex(std::uint16_t vendor, std::uint16_t product) {
    // The ids go in low byte first: vendor 0x16D0 becomes D0, then 16. None of the lengths and
    // counts in the table is computed, so adding an endpoint means adjusting them by hand.
    const std::vector<std::uint8_t> bytes = {
        0x12,
        0x01,
        0x00,
        0x02,
        0x00,
        0x00,
        0x00,
        0x40,  //
        static_cast<std::uint8_t>(vendor & 0xFF),
        static_cast<std::uint8_t>(vendor >> 8),  //
        static_cast<std::uint8_t>(product & 0xFF),
        static_cast<std::uint8_t>(product >> 8),
        0x00,
        0x01,
        0x00,
        0x00,
        0x00,
        0x01,  //
        0x09,
        0x02,
        0x27,
        0x00,
        0x01,
        0x01,
        0x00,
        0x80,
        0x32,  // configuration 1
        0x09,
        0x04,
        0x00,
        0x00,
        0x03,
        0xFF,
        0x00,
        0x00,
        0x00,  // interface 0, 3 endpoints
        0x07,
        0x05,
        0x02,
        0x02,
        0x00,
        0x02,
        0x00,  // bulk OUT 0x02
        0x07,
        0x05,
        0x82,
        0x02,
        0x00,
        0x02,
        0x00,  // bulk IN 0x82
        0x07,
        0x05,
        0x81,
        0x02,
        0x00,
        0x02,
        0x00,  // bulk IN 0x81
    };
    std::string hex;
    // Room for two hex digits and the terminating zero. The width in %02x keeps leading zeros, so
    // 0x09 becomes "09" and the text stays at two characters per byte.
    char pair[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace

// Adds the device from a description in umockdev's text format; bus 1 and address 5 become
// /devices/usb1/1-5. A failure is only printed, so a test notices it later, as a device that
// cannot be found.
void addUsbDevice(UMockdevTestbed *testbed, int bus, int address, std::uint16_t vendor,
                  std::uint16_t product) {
    // The 57 descriptor bytes take 114 of these characters. snprintf cuts a longer entry off
    // without an error, so a larger descriptor table needs this size checked.
    char text[1024];
    std::snprintf(text, sizeof text,
                  "P: /devices/usb%d/%d-%d\n"
                  "N: bus/usb/%03d/%03d\n"
                  "E: SUBSYSTEM=usb\n"
                  "E: DEVTYPE=usb_device\n"
                  "E: BUSNUM=%03d\n"
                  "E: DEVNUM=%03d\n"
                  "E: DEVNAME=/dev/bus/usb/%03d/%03d\n"
                  "A: busnum=%d\\n\n"
                  "A: devnum=%d\\n\n"
                  "A: bConfigurationValue=1\\n\n"
                  "A: speed=480\\n\n"
                  "H: descriptors=%s\n",
                  bus, bus, address, bus, address, bus, address, bus, address, bus, address,
                  descriptorsHex(vendor, product).c_str());
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, text, &error)) {
        std::fprintf(stderr, "umockdev: %s\n", error ? error->message : "add failed");
        g_clear_error(&error);
    }
}

// The handler is attached before the device is added, so whoever finds the node also finds its
// ioctls answered. The signal keeps a plain pointer to this object, which must therefore stay
// where it is until the destructor detaches the handler.
EmulatedUsbScanner::EmulatedUsbScanner(UMockdevTestbed *testbed, int bus, int address,
                                       std::uint16_t vendor, std::uint16_t product)
    : devnode_(devnodeOf(bus, address)), testbed_(testbed), handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedUsbScanner::onIoctl), this);
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devnode_.c_str(), handler_, &error)) {
        std::fprintf(stderr, "umockdev attach: %s\n", error ? error->message : "failed");
        g_clear_error(&error);
    }
    addUsbDevice(testbed, bus, address, vendor, product);
}

// Needs the testbed to be alive still, which is why EmulatedUsbTest resets the scanner before it
// releases the testbed. URBs that were submitted but never reaped still own two references each,
// and these are dropped here.
EmulatedUsbScanner::~EmulatedUsbScanner() {
    umockdev_testbed_detach_ioctl(testbed_, devnode_.c_str(), nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    for (Urb &urb : pending_) {
        g_object_unref(urb.buffer);
        g_object_unref(urb.urb);
    }
    for (Urb &urb : ready_) {
        g_object_unref(urb.buffer);
        g_object_unref(urb.urb);
    }
    g_object_unref(handler_);
}

// Replaces the whole set, not single flags: a Behaviour with only holdRequests set also clears
// unplugged and puts the calibration offset back to 123. Requests already held stay pending even
// if holdRequests is now false.
void EmulatedUsbScanner::setBehaviour(const Behaviour &behaviour) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = behaviour;
}

// Setting the flag and ending the pending transfers under one lock leaves no gap in which a new
// URB could be queued and then wait forever. pending_ must end up empty, since reaping reports
// ENODEV only once both queues are drained.
void EmulatedUsbScanner::unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.unplugged = true;
    std::vector<Urb> pending;
    pending.swap(pending_);
    for (Urb &urb : pending) {
        complete(urb, {}, -ENODEV);
    }
}

// Counts accepted URBs, including held ones; those refused after unplugging are not counted. An
// endpoint never used gives 0.
int EmulatedUsbScanner::submitted(unsigned char endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = submitted_.find(endpoint);
    return it == submitted_.end() ? 0 : it->second;
}

int EmulatedUsbScanner::setConfigurationValue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configuration_;
}

int EmulatedUsbScanner::claims() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return claims_;
}

// The predicate is checked before waiting, so claims made before the call count too. Returns false
// if the minute passes first.
bool EmulatedUsbScanner::waitForClaims(int count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return claimsChanged_.wait_for(lock, std::chrono::minutes(1), [&] { return claims_ >= count; });
}

// The return value tells umockdev whether the ioctl was dealt with. handle completes even unknown
// requests itself, so this is always TRUE.
int EmulatedUsbScanner::onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    return static_cast<EmulatedUsbScanner *>(self)->handle(client) ? TRUE : FALSE;
}

// Called with the mutex held: the device finishes a transfer; libusb reaps it later.
void EmulatedUsbScanner::complete(Urb urb, const std::vector<std::uint8_t> &bytes, int status) {
    auto *raw = reinterpret_cast<usbdevfs_urb *>(urb.urb->data);
    // An answer longer than the caller's buffer is cut to fit.
    const std::size_t n = std::min<std::size_t>(bytes.size(), raw->buffer_length);
    if (n > 0) {
        std::memcpy(urb.buffer->data, bytes.data(), n);
    }
    // A successful OUT transfer counts as fully written, although its callers pass no bytes: a
    // 12-byte request reports 12. IN transfers report what was copied, and a discarded or
    // unplugged transfer reports 0.
    raw->actual_length =
        status == 0 && (urb.endpoint & 0x80) == 0 ? raw->buffer_length : static_cast<int>(n);
    raw->status = status;
    // The references move to ready_ with the copy, so the caller must make sure the URB does not
    // stay in pending_ as well; otherwise they would be dropped twice.
    ready_.push_back(urb);
}

// Packets 0 to 23 carry blocks 0 to 23 with word4 at 0; packet 24 starts again at block 0 with
// word4 at 1. Advances scanCounter_, so the mutex must be held.
std::vector<std::uint8_t> EmulatedUsbScanner::nextScanPacket() {
    ScanFields fields;
    fields.blockIndex = static_cast<std::uint8_t>(scanCounter_ % 24);
    fields.word4 = static_cast<std::uint16_t>(scanCounter_ / 24);
    for (int i = 0; i < 64; ++i) {
        fields.ranges.push_back(static_cast<std::uint16_t>(300 + i));
    }
    ++scanCounter_;
    return encodeScanPacket(fields);
}

// Called with the mutex held: hands queued responses to waiting response transfers.
void EmulatedUsbScanner::serveResponses() {
    // Gives the oldest response to the oldest waiting 0x82 transfer until either side runs out.
    // erase already returns the next element, so only the other branch advances the iterator.
    for (auto it = pending_.begin(); it != pending_.end() && !responses_.empty();) {
        if (it->endpoint == 0x82) {
            complete(*it, responses_.front(), 0);
            responses_.pop_front();
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void EmulatedUsbScanner::submit(UMockdevIoctlClient *client) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    GError *error = nullptr;
    Urb urb;
    urb.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
    if (urb.urb == nullptr) {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto *raw = reinterpret_cast<usbdevfs_urb *>(urb.urb->data);
    // Follows the buffer pointer inside the URB into the caller's memory. For OUT transfers this
    // holds the request, for IN transfers it is what complete fills.
    urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(raw->buffer_length), &error);
    if (urb.buffer == nullptr) {
        g_clear_error(&error);
        g_object_unref(urb.urb);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // The URB's address as the caller knows it; USBDEVFS_DISCARDURB names the transfer by it.
    urb.clientAddress = urb.urb->client_addr;
    urb.endpoint = raw->endpoint;

    std::lock_guard<std::mutex> lock(mutex_);
    // A refused URB enters no queue, so nobody else would drop its references.
    if (behaviour_.unplugged) {
        g_object_unref(urb.buffer);
        g_object_unref(urb.urb);
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    ++submitted_[urb.endpoint];
    if (urb.endpoint == 0x02) {
        // A held request gets no response either. It stays pending until it is discarded or the
        // device is unplugged.
        if (behaviour_.holdRequests) {
            pending_.push_back(urb);
        } else {
            const std::uint8_t *request = urb.buffer->data;
            ResponseFields response;
            response.sequence = loadU16Le(request + 2);
            switch (static_cast<Command>(loadU16Le(request + 4))) {
                case Command::GetCalibrationOffset:
                    response.parameter = behaviour_.calibrationOffset;
                    break;
                case Command::GetSerialNumber:
                    // The 11 characters of the text are followed by nine zero bytes.
                    response.payload.assign(20, 0);
                    std::memcpy(response.payload.data(), "ORVA20B-USB", 11);
                    break;
                default:
                    break;
            }
            responses_.push_back(encodeResponse(response));
            // The request is completed before the response is handed out, so the two are reaped in
            // the order a real exchange produces them.
            complete(urb, {}, 0);
            serveResponses();
        }
    } else if (urb.endpoint == 0x81) {
        complete(urb, nextScanPacket(), 0);
    } else {
        // Queued first and served afterwards, because the response may already be waiting from an
        // earlier request.
        pending_.push_back(urb);
        serveResponses();
    }
    // Success here only means that the URB was accepted. The outcome of the transfer is in the
    // URB's status and is seen when it is reaped.
    umockdev_ioctl_client_complete(client, 0, 0);
}

bool EmulatedUsbScanner::handle(UMockdevIoctlClient *client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    GError *error = nullptr;

    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error);
            if (caps == nullptr) {
                g_clear_error(&error);
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return true;
            }
            *reinterpret_cast<guint32 *>(caps->data) =
                USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                USBDEVFS_CAP_ZERO_PACKET;
            g_object_unref(caps);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_SETCONFIGURATION: {
            UMockdevIoctlData *value = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
            std::lock_guard<std::mutex> lock(mutex_);
            if (value != nullptr) {
                configuration_ = *reinterpret_cast<int *>(value->data);
                // Selecting configuration 1 lets the next claim succeed; any other value makes
                // claims fail with ENOENT.
                behaviour_.unconfigured = configuration_ != 1;
                g_object_unref(value);
            }
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE: {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Counted before the outcome is decided, so refused claims are included.
                ++claims_;
                if (behaviour_.unplugged) {
                    umockdev_ioctl_client_complete(client, -1, ENODEV);
                } else if (behaviour_.unconfigured) {
                    umockdev_ioctl_client_complete(client, -1, ENOENT);
                } else if (claimed_) {
                    umockdev_ioctl_client_complete(client, -1, EBUSY);
                } else {
                    claimed_ = true;
                    umockdev_ioctl_client_complete(client, 0, 0);
                }
            }
            // Notified after the inner block has released the mutex, so a woken waitForClaims can
            // take it at once.
            claimsChanged_.notify_all();
            return true;
        }
        case USBDEVFS_RELEASEINTERFACE: {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                claimed_ = false;
            }
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        // ENODATA is how usbdevfs says that no kernel driver is bound to the interface.
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return true;
        case USBDEVFS_SUBMITURB:
            submit(client);
            return true;
        case USBDEVFS_REAPURBNDELAY:
        case USBDEVFS_REAPURB: {
            std::lock_guard<std::mutex> lock(mutex_);
            // Finished URBs are handed out even after unplugging, so the caller learns how each
            // one ended. EAGAIN means nothing has finished yet; this emulation gives it for the
            // blocking request too.
            if (ready_.empty()) {
                umockdev_ioctl_client_complete(
                    client, -1, behaviour_.unplugged && pending_.empty() ? ENODEV : EAGAIN);
                return true;
            }
            // The argument points at the caller's pointer slot, which gets the URB's address.
            UMockdevIoctlData *slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void *), &error);
            // Checked before the URB is taken from ready_, so a failure here does not lose it.
            if (slot == nullptr) {
                g_clear_error(&error);
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return true;
            }
            Urb urb = ready_.front();
            ready_.pop_front();
            umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(slot);
            g_object_unref(urb.buffer);
            g_object_unref(urb.urb);
            return true;
        }
        case USBDEVFS_DISCARDURB: {
            // The ioctl argument is itself the URB's address, not a pointer to it.
            const unsigned long address = *reinterpret_cast<unsigned long *>(arg->data);
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->clientAddress == address) {
                    Urb urb = *it;
                    pending_.erase(it);
                    // A discarded URB is not dropped: it still has to be reaped, and then shows
                    // -ENOENT.
                    complete(urb, {}, -ENOENT);
                    umockdev_ioctl_client_complete(client, 0, 0);
                    return true;
                }
            }
            // The URB is not pending, for example because it finished just before; its real result
            // is then still there to be reaped.
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        }
        default:
            std::fprintf(stderr, "emulated scanner: unhandled ioctl 0x%lx\n", request);
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return true;
    }
}

}  // namespace orva20_test

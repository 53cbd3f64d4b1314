#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "sdk/orva20/transport/Transport.h"
#include "sdk/orva20/transport/UsbLocation.h"

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace orva20_sdk {

// USB bulk transport of the USB model: requests on endpoint 0x02, responses on 0x82, scan
// packets on 0x81. Each operation submits one asynchronous transfer and waits for it; an event
// thread owned by the transport runs libusb's event handling while the transport is open. The
// libusb context, the handle and the thread exist only while the transport is open.
class UsbTransport : public Transport {
public:
    explicit UsbTransport(const UsbLocation &location);
    ~UsbTransport() override;

    // The UsbLocation given at construction.
    const Location &location() const override;
    // Finds the device by bus and address (ids must match), opens it, detaches a kernel driver,
    // claims interface 0 (selecting configuration 1 once when the interface is not found) and
    // starts the event thread. Success; NoDevice (absent or gone), Busy (access denied or
    // interface taken, or this transport already open), IoError (with the reason in
    // openError() when no thread could be started).
    Status open() override;
    std::error_code openError() const override { return openError_; }
    // Stops the event thread after the last transfer, releases interface 0, closes the handle
    // and releases the context. Does nothing when closed.
    void close() override;
    // One transfer from endpoint 0x81 of at most 256 bytes (200 ms when 0). Success, Timeout,
    // NoDevice (stall or unplugged), IoError (also when closed or the packet overflowed).
    Status read(ScanPacket &packet, std::uint32_t timeoutMs) override;
    // Not offered on USB: NotSupported at once; nothing is sent.
    Status write(const GenericRequestPacket &request, std::uint32_t timeoutMs) override;
    // Request on 0x02, then the response from 0x82 within the time left of the same limit
    // (200 ms when 0); no resend. Timeout when the OUT transfer used up the time.
    Status transact(const GenericRequestPacket &request, GenericResponsePacket &response,
                    std::uint32_t timeoutMs) override;

    // Completion record shared by a waiting caller and its transfer's callback.
    struct WaitItem;

private:
    using TransferDone = void (*)(libusb_transfer *transfer);

    // open() once the context exists: finds, opens and claims the device, starts the thread.
    Status openDevice();

    // Submits one bulk transfer on the caller's thread and blocks until its record is finished.
    // IoError when closed or the transfer cannot be set up; otherwise the record's result.
    Status submitAndWait(const std::shared_ptr<WaitItem> &item, unsigned char endpoint,
                         unsigned char *buffer, int length, TransferDone callback,
                         std::uint32_t timeoutMs);
    static void onReadDone(libusb_transfer *transfer);
    static void onRequestSent(libusb_transfer *transfer);
    static void onResponseDone(libusb_transfer *transfer);
    static Status mapTransferStatus(int status);
    void runEvents();

    UsbLocation location_;
    libusb_context *context_ = nullptr;
    libusb_device_handle *handle_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<int> inFlight_{0};
    std::thread eventThread_;
    std::error_code openError_;
};

}  // namespace orva20_sdk

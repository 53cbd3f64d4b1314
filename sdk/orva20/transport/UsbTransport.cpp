/*
 * Offers blocking reads and request/response exchanges on top of libusb's asynchronous bulk
 * transfers. A caller submits a transfer and sleeps on a shared WaitItem, while an event thread
 * started by open() runs the completion callbacks that store the result and wake it. An exchange
 * uses one transfer for both directions: the callback of the sent request resubmits it for the
 * response. The event thread keeps going while inFlight_ is above zero, so a submitted transfer
 * stays counted until its final completion. close() joins that thread before it releases the
 * interface, the handle and the context.
 */
#include "sdk/orva20/transport/UsbTransport.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include <libusb.h>

#include "sdk/orva20/transport/Constants.h"

namespace orva20_sdk {

// Shared by the waiting caller and the completion callback, so that either may finish last.
struct UsbTransport::WaitItem {
    // The callbacks receive only the transfer, so they reach the transport's inFlight_ counter
    // through this pointer.
    UsbTransport *transport = nullptr;
    // Fixed at submission and shared by both stages of an exchange.
    std::chrono::steady_clock::time_point deadline;
    std::mutex mutex;
    std::condition_variable done;
    // Lets wait() return at once when the completion came first, and ignore spurious wakeups.
    bool finished = false;
    Status result = Status::IoError;
    // This packet and the scan packet belong to the caller, who stays blocked in wait() while
    // callbacks fill them. Only the one that the operation uses is set.
    GenericResponsePacket *response = nullptr;
    ScanPacket *scan = nullptr;

    void finish(Status status) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            result = status;
            finished = true;
        }
        done.notify_all();
    }

    Status wait() {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return finished; });
        return result;
    }
};

UsbTransport::UsbTransport(const UsbLocation &location) : location_(location) {}

UsbTransport::~UsbTransport() {
    close();
}

const Location &UsbTransport::location() const {
    return location_;
}

Status UsbTransport::open() {
    openError_.clear();
    if (handle_ != nullptr) {
        return Status::Busy;  // already open: the caller closes first
    }
    // The context (with its event descriptors) lives only while the transport is open, so that
    // a closed transport holds no system resource.
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;  // no USB support on this machine
        return Status::IoError;
    }
    // On failure openDevice() has already closed any handle it opened, so the context can be torn
    // down here.
    const Status status = openDevice();
    if (status != Status::Success) {
        libusb_exit(context_);
        context_ = nullptr;
    }
    return status;
}

Status UsbTransport::openDevice() {
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) {
        return Status::IoError;
    }
    libusb_device *match = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device *device = list[i];
        libusb_device_descriptor descriptor;
        // A bus number and address can pass to other hardware after replugging, so vendor and
        // product must match as well.
        if (libusb_get_bus_number(device) == location_.busNumber() &&
            libusb_get_device_address(device) == location_.deviceAddress() &&
            libusb_get_device_descriptor(device, &descriptor) == 0 &&
            descriptor.idVendor == kUsbVendorId && descriptor.idProduct == kUsbProductId) {
            match = device;
            break;
        }
    }
    if (match == nullptr) {
        libusb_free_device_list(list, 1);
        return Status::NoDevice;
    }
    libusb_device_handle *handle = nullptr;
    const int opened = libusb_open(match, &handle);
    // Freeing the list also drops its device references, so match must not be used after this; an
    // opened handle holds a reference of its own.
    libusb_free_device_list(list, 1);
    if (opened != 0) {
        if (opened == LIBUSB_ERROR_ACCESS) {
            return Status::Busy;
        }
        return opened == LIBUSB_ERROR_NO_DEVICE ? Status::NoDevice : Status::IoError;
    }

    // Any other answer, including an error on platforms without this call, goes on to the claim,
    // whose result decides.
    if (libusb_kernel_driver_active(handle, kUsbInterface) == 1) {
        const int detached = libusb_detach_kernel_driver(handle, kUsbInterface);
        if (detached != 0) {
            libusb_close(handle);
            return detached == LIBUSB_ERROR_NO_DEVICE ? Status::NoDevice : Status::IoError;
        }
    }

    int claimed = libusb_claim_interface(handle, kUsbInterface);
    // The interface may be missing because no suitable configuration is active. One is selected
    // and the claim is tried once more; only the second claim's result counts.
    if (claimed == LIBUSB_ERROR_NOT_FOUND) {
        libusb_set_configuration(handle, kUsbFallbackConfiguration);
        claimed = libusb_claim_interface(handle, kUsbInterface);
    }
    if (claimed != 0) {
        libusb_close(handle);
        if (claimed == LIBUSB_ERROR_BUSY) {
            return Status::Busy;
        }
        return claimed == LIBUSB_ERROR_NO_DEVICE ? Status::NoDevice : Status::IoError;
    }

    handle_ = handle;
    // Set before the thread starts: with running_ false and nothing in flight, runEvents() would
    // return immediately.
    running_ = true;
    try {
        eventThread_ = std::thread(&UsbTransport::runEvents, this);
    } catch (const std::system_error &e) {
        // No thread to be had: a failed open the caller can report, not a crash.
        openError_ = e.code();
        // Undone by hand because open() releases only the context after a failure.
        running_ = false;
        libusb_release_interface(handle_, kUsbInterface);
        libusb_close(handle_);
        handle_ = nullptr;
        return Status::IoError;
    }
    return Status::Success;
}

void UsbTransport::close() {
    if (handle_ == nullptr) {
        return;
    }
    if (eventThread_.joinable()) {
        running_ = false;
        // Wakes a blocked libusb_handle_events() so that the loop sees running_ cleared; without
        // it the join could wait for an unrelated event.
        libusb_interrupt_event_handler(context_);
        eventThread_.join();
    }
    libusb_release_interface(handle_, kUsbInterface);
    libusb_close(handle_);
    handle_ = nullptr;
    libusb_exit(context_);
    context_ = nullptr;
}

void UsbTransport::runEvents() {
    // Clearing running_ does not end the loop while transfers are outstanding, since their
    // callbacks run from the call below and waiting callers depend on them.
    while (running_ || inFlight_ > 0) {
        libusb_handle_events(context_);
    }
}

Status UsbTransport::mapTransferStatus(int status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return Status::Success;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return Status::Timeout;
        // A stalled endpoint is reported like a vanished device, while cancellation, overflow and
        // general errors end up as IoError.
        case LIBUSB_TRANSFER_STALL:
        case LIBUSB_TRANSFER_NO_DEVICE:
            return Status::NoDevice;
        default:
            return Status::IoError;
    }
}

namespace {

// A transfer's user_data holds a heap copy of the shared record until its final completion.
std::shared_ptr<UsbTransport::WaitItem> *holderOf(libusb_transfer *transfer) {
    return static_cast<std::shared_ptr<UsbTransport::WaitItem> *>(transfer->user_data);
}

// Ends an operation from a completion callback: drops the callback's share of the record.
void release(libusb_transfer *transfer, std::atomic<int> &inFlight, Status status) {
    std::shared_ptr<UsbTransport::WaitItem> *holder = holderOf(transfer);
    // This copy keeps the record alive through finish() after the holder is deleted, even if the
    // woken caller drops its share first.
    std::shared_ptr<UsbTransport::WaitItem> item = *holder;
    delete holder;
    transfer->user_data = nullptr;
    --inFlight;
    // Must stay last: the woken caller frees the transfer, so neither it nor its user_data may be
    // touched afterwards.
    item->finish(status);
}

}  // namespace

void UsbTransport::onReadDone(libusb_transfer *transfer) {
    std::shared_ptr<WaitItem> item = *holderOf(transfer);
    Status status = mapTransferStatus(transfer->status);
    if (status == Status::Success) {
        // The size is stored before release() wakes the reader, who may then look at the packet
        // straight away.
        item->scan->setReceivedSize(static_cast<std::size_t>(transfer->actual_length));
    }
    release(transfer, item->transport->inFlight_, status);
}

void UsbTransport::onRequestSent(libusb_transfer *transfer) {
    std::shared_ptr<WaitItem> item = *holderOf(transfer);
    // A request that failed to go out ends the exchange here, without waiting for a response.
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED) {
        release(transfer, item->transport->inFlight_, mapTransferStatus(transfer->status));
        return;
    }
    // The response gets what the request left over: with a 500 ms limit and 120 ms spent sending,
    // 380 ms remain. The cast truncates, so 0.6 ms left counts as 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        item->deadline - std::chrono::steady_clock::now());
    // Zero must not reach libusb, where a timeout of 0 means no limit at all.
    if (left.count() <= 0) {
        release(transfer, item->transport->inFlight_, Status::Timeout);
        return;
    }
    // The same transfer and holder are refilled, so inFlight_ still counts one operation and
    // submitAndWait() frees the pointer it allocated.
    libusb_fill_bulk_transfer(transfer, transfer->dev_handle, kUsbResponseEndpoint,
                              item->response->data(),
                              static_cast<int>(GenericResponsePacket::capacity()), &onResponseDone,
                              transfer->user_data, static_cast<unsigned int>(left.count()));
    // No callback follows a failed submission, so the caller has to be woken from here.
    if (libusb_submit_transfer(transfer) != 0) {
        release(transfer, item->transport->inFlight_, Status::IoError);
    }
}

void UsbTransport::onResponseDone(libusb_transfer *transfer) {
    std::shared_ptr<WaitItem> item = *holderOf(transfer);
    Status status = mapTransferStatus(transfer->status);
    if (status == Status::Success) {
        item->response->setReceivedSize(static_cast<std::size_t>(transfer->actual_length));
    }
    release(transfer, item->transport->inFlight_, status);
}

// Submits one bulk transfer that completes the record and waits for its final completion. The
// caller's share of the record outlives the callback's; the transfer is freed here, after the
// wait, or at once when it could not be submitted.
Status UsbTransport::submitAndWait(const std::shared_ptr<WaitItem> &item, unsigned char endpoint,
                                   unsigned char *buffer, int length, TransferDone callback,
                                   std::uint32_t timeoutMs) {
    if (handle_ == nullptr) {
        return Status::IoError;
    }
    const std::uint32_t total = timeoutMs == 0 ? kUsbDefaultTimeoutMs : timeoutMs;
    item->transport = this;
    item->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);

    libusb_transfer *transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) {
        return Status::IoError;
    }
    // user_data is a plain pointer, so shared ownership travels in a heap copy, deleted by
    // release() or, when the submission fails, below.
    auto *holder = new std::shared_ptr<WaitItem>(item);
    libusb_fill_bulk_transfer(transfer, handle_, endpoint, buffer, length, callback, holder, total);
    // Counted before submitting, because the completion may run on the event thread before the
    // submit call returns.
    ++inFlight_;
    if (libusb_submit_transfer(transfer) != 0) {
        --inFlight_;
        delete holder;
        libusb_free_transfer(transfer);
        return Status::IoError;
    }
    // This wait has no limit of its own; the timeout given to libusb is what ends a silent
    // transfer.
    const Status result = item->wait();
    libusb_free_transfer(transfer);
    return result;
}

Status UsbTransport::read(ScanPacket &packet, std::uint32_t timeoutMs) {
    auto item = std::make_shared<WaitItem>();
    item->scan = &packet;
    return submitAndWait(item, kUsbScanEndpoint, packet.data(),
                         static_cast<int>(ScanPacket::capacity()), &onReadDone, timeoutMs);
}

// Returns at once without sending anything, whether or not the transport is open.
Status UsbTransport::write(const GenericRequestPacket &, std::uint32_t) {
    return Status::NotSupported;
}

Status UsbTransport::transact(const GenericRequestPacket &request, GenericResponsePacket &response,
                              std::uint32_t timeoutMs) {
    // Only the request transfer is submitted here; onRequestSent() starts the response stage, and
    // the wait covers both.
    auto item = std::make_shared<WaitItem>();
    item->response = &response;
    // libusb does not write through the buffer of an OUT transfer.
    return submitAndWait(item, kUsbRequestEndpoint, const_cast<unsigned char *>(request.data()),
                         static_cast<int>(request.wireSize()), &onRequestSent, timeoutMs);
}

}  // namespace orva20_sdk

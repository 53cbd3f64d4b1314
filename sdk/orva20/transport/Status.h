#pragma once

namespace orva20_sdk {

// Result codes of the transports, read by the device operations.
enum class Status : int {
    Success = 0,       // the operation completed
    NoDevice = 1,      // the device is not present or disappeared (USB)
    Busy = 2,          // the channel could not be opened: port in use or access refused
    Timeout = 3,       // nothing arrived within the time limit
    NotSupported = 4,  // the transport does not offer this operation (USB write)
    IoError = 5,       // any other failure of a send or receive
};

}  // namespace orva20_sdk

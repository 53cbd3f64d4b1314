#pragma once

namespace tavi_sdk {

// Every operation of tavi_sdk that can fail returns one of these as an int. Every folder of the
// library may include this file; it includes nothing.
enum ResultCode : int {
    RESULT_OK = 0,
    RESULT_CONNECTION_REFUSED = 1,  // the TCP connection was refused
    RESULT_TIMED_OUT = 2,           // no connection, response or polled item within the timeout
    RESULT_ADDRESS_IN_USE = 3,      // the data-channel port is already in use
    RESULT_PROTOCOL_ERROR = 4,      // error code -32700, -32600, -1, -2; malformed answer or block
    RESULT_NOT_SUPPORTED = 5,       // error code -32601
    RESULT_INVALID_ARGUMENT = 6,    // error code -32602
    RESULT_INTERNAL_ERROR = 7,      // error code -32603
    RESULT_FAILED = 8,              // any other failure
    RESULT_CONNECTION_LOST = 9,     // the open connection was closed or reset by the scanner
};

}  // namespace tavi_sdk

/*
 * Turns the result codes of both device libraries into short texts, without any state. Success
 * gives an empty string, and a code without a case of its own gets a general text, so each number
 * has an answer.
 */
#include "core/FailureReason.h"

#include "sdk/orva20/transport/Status.h"
#include "sdk/tavi/ResultCode.h"

namespace failure_reason {

std::string duration(int ms) {
    // 3000 gives "3 s", 2500 gives "2500 ms", and 0 gives "0 s".
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " s";
    }
    return std::to_string(ms) + " ms";
}

std::string libraryError(const std::string &what) {
    return "library error: " + what;
}

std::string stalled(int timeoutMs) {
    return "stream stalled: no scan for " + duration(timeoutMs);
}

std::string forTaviResult(int result) {
    switch (result) {
        case tavi_sdk::RESULT_OK:
            return std::string();
        case tavi_sdk::RESULT_CONNECTION_REFUSED:
            return "connection refused";
        case tavi_sdk::RESULT_TIMED_OUT:
            return "scanner not answering requests";
        case tavi_sdk::RESULT_ADDRESS_IN_USE:
            return "data port already in use";
        case tavi_sdk::RESULT_PROTOCOL_ERROR:
            return "protocol error";
        case tavi_sdk::RESULT_NOT_SUPPORTED:
            return "request not supported by the scanner";
        case tavi_sdk::RESULT_INVALID_ARGUMENT:
            return "request refused as invalid";
        case tavi_sdk::RESULT_INTERNAL_ERROR:
            return "scanner reported an internal error";
        case tavi_sdk::RESULT_CONNECTION_LOST:
            return kConnectionClosed;
        default:
            // RESULT_FAILED, for one, lands here; GenericDevice::readTavi() words that code itself
            // before it would get this far.
            return "connection failed";
    }
}

std::string forTaviConnect(int result, int timeoutMs) {
    // Only the time-out differs while connecting: no request has been sent yet, so the text tells
    // how long was waited. Other codes share the table of requests.
    if (result == tavi_sdk::RESULT_TIMED_OUT) {
        return "no connection within " + duration(timeoutMs);
    }
    return forTaviResult(result);
}

std::string forLegacyStatus(int status) {
    // The cast accepts numbers that name no enumerator; they take the default branch.
    switch (static_cast<orva20_sdk::Status>(status)) {
        case orva20_sdk::Status::Success:
            return std::string();
        case orva20_sdk::Status::NoDevice:
            return "device not present";
        case orva20_sdk::Status::Busy:
            return "data port in use or access refused";
        case orva20_sdk::Status::Timeout:
            return "scanner not answering requests";
        case orva20_sdk::Status::NotSupported:
            return "not supported by the transport";
        default:
            return "input/output error";
    }
}

}  // namespace failure_reason

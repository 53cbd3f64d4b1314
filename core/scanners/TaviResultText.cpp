/*
 * Turns a result code into a phrase for a message. Only the time-out makes use of `timeoutMs`, and
 * codes without a case of their own share one general phrase.
 */
#include "core/scanners/TaviResultText.h"

#include <cstdio>

#include "core/FailureReason.h"
#include "sdk/tavi/ResultCode.h"

std::string describeTaviResult(int result, int timeoutMs) {
    char timeout[64];
    switch (result) {
        case tavi_sdk::RESULT_OK:
            return "ok";
        case tavi_sdk::RESULT_CONNECTION_REFUSED:
            return "the connection was refused";
        case tavi_sdk::RESULT_TIMED_OUT:
            // Dividing by 1000.0 rather than 1000 keeps the fraction: 2500 gives "no answer within
            // 2.5 s".
            std::snprintf(timeout, sizeof timeout, "no answer within %.1f s", timeoutMs / 1000.0);
            // The returned std::string copies the local buffer, so nothing refers to it after the
            // return.
            return timeout;
        case tavi_sdk::RESULT_ADDRESS_IN_USE:
            return "the UDP data port is in use by another program";
        case tavi_sdk::RESULT_PROTOCOL_ERROR:
            return "the scanner's answer was malformed";
        case tavi_sdk::RESULT_NOT_SUPPORTED:
            return "the scanner does not support this (older firmware?)";
        case tavi_sdk::RESULT_INVALID_ARGUMENT:
            return "the scanner refused it (invalid argument)";
        case tavi_sdk::RESULT_INTERNAL_ERROR:
            return "the scanner reported an internal error";
        case tavi_sdk::RESULT_CONNECTION_LOST:
            return failure_reason::kConnectionClosed;
        default:
            return "the request failed";
    }
}

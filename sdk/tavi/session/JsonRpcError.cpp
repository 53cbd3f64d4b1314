/*
 * Maps the error codes of a JSON-RPC response to result codes with one switch.
 */
#include "sdk/tavi/session/JsonRpcError.h"

namespace tavi_sdk {

int resultForErrorCode(long long code) {
    switch (code) {
        case -32700:
        case -32600:
        case -1:
        case -2:
            return RESULT_PROTOCOL_ERROR;
        case -32601:
            return RESULT_NOT_SUPPORTED;
        case -32602:
            return RESULT_INVALID_ARGUMENT;
        case -32603:
            return RESULT_INTERNAL_ERROR;
        // Codes not listed, 0 and positive ones included, still count as a failure.
        default:
            return RESULT_FAILED;
    }
}

}  // namespace tavi_sdk

#pragma once

#include "sdk/tavi/ResultCode.h"

namespace tavi_sdk {

// Result code for the "code" of a JSON-RPC error response.
int resultForErrorCode(long long code);

}  // namespace tavi_sdk

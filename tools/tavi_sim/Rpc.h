#pragma once

#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "tools/tavi_sim/Connection.h"
#include "tools/tavi_sim/Faults.h"

namespace tavi_sim {

// JSON-RPC 2.0 error codes the simulated device answers with.
enum RpcError {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
};

// A received request taken apart; `valid` is false for anything but a JSON-RPC 2.0 request.
struct Request {
    explicit Request(const rapidjson::Document &document);

    bool valid = false;
    std::string method;
    const rapidjson::Value *id = nullptr;      // absent: a notification, never answered
    const rapidjson::Value *params = nullptr;  // an object or absent
    bool vendor = false;

    // params."entry" as text, empty when absent.
    std::string entry() const;
    // params.`name`, or null when absent.
    const rapidjson::Value *param(const char *name) const;
};

void sendResult(Connection &connection, const Request &request, const rapidjson::Value &result);
void sendError(Connection &connection, const Request &request, int code, const char *message);

// Takes a received request apart and answers what every service answers alike: nothing while
// silenced, "Invalid request" for anything but JSON-RPC 2.0, an injected error for its method.
// The request when the service is to handle it, otherwise empty (already answered or silent).
std::optional<Request> admitRequest(Connection &connection, const rapidjson::Document &document,
                                    const Faults &faults);

}  // namespace tavi_sim

/*
 * Takes JSON-RPC messages apart and builds the answers. admitRequest() comes first: it deals with
 * silenced, malformed and fault-targeted requests itself and returns the others, which the caller
 * answers through sendResult() or sendError(). A Request does not own its id and params but points
 * into the received document, so that document must outlive it.
 */
#include "tools/tavi_sim/Rpc.h"

namespace tavi_sim {

Request::Request(const rapidjson::Document &document) {
    // FindMember() may only be called on an object. An early return leaves valid false and the
    // other fields at their defaults.
    if (!document.IsObject())
        return;
    const auto version = document.FindMember("jsonrpc");
    const auto method = document.FindMember("method");
    if (version == document.MemberEnd() || !version->value.IsString() ||
        std::string(version->value.GetString()) != "2.0" || method == document.MemberEnd() ||
        !method->value.IsString()) {
        return;
    }
    valid = true;
    this->method.assign(method->value.GetString(), method->value.GetStringLength());
    const auto idIt = document.FindMember("id");
    // An explicit "id": null also sets the pointer, so that request is answered, while one without
    // the member is a notification.
    if (idIt != document.MemberEnd())
        id = &idIt->value;
    const auto paramsIt = document.FindMember("params");
    // An array is treated like missing params, and the request stays valid.
    if (paramsIt != document.MemberEnd() && paramsIt->value.IsObject())
        params = &paramsIt->value;
    const auto vendorIt = document.FindMember("vendor");
    vendor = vendorIt != document.MemberEnd() && vendorIt->value.IsTrue();
}

std::string Request::entry() const {
    const rapidjson::Value *value = param("entry");
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                      : std::string();
}

const rapidjson::Value *Request::param(const char *name) const {
    if (params == nullptr)
        return nullptr;
    const auto it = params->FindMember(name);
    return it == params->MemberEnd() ? nullptr : &it->value;
}

namespace {

rapidjson::Document envelope(const Request &request) {
    rapidjson::Document reply(rapidjson::kObjectType);
    reply.AddMember("jsonrpc", "2.0", reply.GetAllocator());
    (void)request;
    return reply;
}

void addId(rapidjson::Document &reply, const Request &request) {
    // A default Value is JSON null, which is the id sent when the request has none.
    rapidjson::Value id;
    if (request.id != nullptr)
        id.CopyFrom(*request.id, reply.GetAllocator());
    reply.AddMember("id", id, reply.GetAllocator());
}

}  // namespace

void sendResult(Connection &connection, const Request &request, const rapidjson::Value &result) {
    if (request.id == nullptr)
        return;
    rapidjson::Document reply = envelope(request);
    // A deep copy, because AddMember() moves its argument and the reply must own its values
    // through its own allocator.
    rapidjson::Value copy(result, reply.GetAllocator());
    reply.AddMember("result", copy, reply.GetAllocator());
    addId(reply, request);
    connection.send(reply);
}

void sendError(Connection &connection, const Request &request, int code, const char *message) {
    // An invalid request has no id either, as parsing stopped before it, but it must still be
    // answered; only a valid notification is passed over.
    if (request.valid && request.id == nullptr)
        return;
    rapidjson::Document reply = envelope(request);
    auto &allocator = reply.GetAllocator();
    rapidjson::Value error(rapidjson::kObjectType);
    error.AddMember("code", code, allocator);
    error.AddMember("message", rapidjson::Value(message, allocator), allocator);
    reply.AddMember("error", error, allocator);
    addId(reply, request);
    connection.send(reply);
}

std::optional<Request> admitRequest(Connection &connection, const rapidjson::Document &document,
                                    const Faults &faults) {
    // Tested before parsing, so that even a malformed request gets no answer.
    if (faults.silent.load())
        return std::nullopt;
    Request request(document);
    if (!request.valid) {
        sendError(connection, request, kInvalidRequest, "Invalid request");
        return std::nullopt;
    }
    // A notification hit by this fault is dropped as well, though sendError() sends nothing for
    // it.
    if (const int code = faults.errorFor(request.method)) {
        sendError(connection, request, code, "Injected error");
        return std::nullopt;
    }
    return request;
}

}  // namespace tavi_sim

/*
 * Builds the server's JSON texts and the binary header of its messages, and reads the requests of
 * clients. Each JSON builder streams one object into a rapidjson buffer, which does the quoting
 * and escaping, and returns the text as a string. parseClientRequest() goes the other way and
 * reports a bad request through kind and error in its result. No state is kept between calls.
 */
#include "foxglove/ProtocolMessages.h"

#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace foxglove {

const char *const kSubprotocolSdk = "foxglove.sdk.v1";
const char *const kSubprotocolWebsocket = "foxglove.websocket.v1";

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes one string member. Passing the length means that a zero byte inside the value is escaped
// and does not cut it short.
void key(JsonWriter &w, const char *name, const std::string &value) {
    w.Key(name);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

// Has to hold before GetUint() is called, which rapidjson allows only on a number that fits:
// 4294967295 passes, while 4294967296, -1, 1.5 and the string "7" do not.
bool isUint32(const rapidjson::Value &v) {
    return v.IsUint64() && v.GetUint64() <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

std::string serverInfoJson(const std::string &name, const std::string &sessionId,
                           const std::map<std::string, std::string> &metadata) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "op", "serverInfo");
    key(w, "name", name);
    // Read-only: no client publishing, parameters, services, time or assets.
    w.Key("capabilities");
    w.StartArray();
    w.EndArray();
    // Encodings a client may publish or call services in: none.
    w.Key("supportedEncodings");
    w.StartArray();
    w.EndArray();
    w.Key("metadata");
    w.StartObject();
    for (const auto &entry : metadata) {
        key(w, entry.first.c_str(), entry.second);
    }
    w.EndObject();
    key(w, "sessionId", sessionId);
    w.EndObject();
    return buffer.GetString();
}

// An empty list gives an empty "channels" array. The latched flag is not written, so clients are
// not told of it.
std::string advertiseJson(const std::vector<std::pair<ChannelId, Channel>> &channels) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "op", "advertise");
    w.Key("channels");
    w.StartArray();
    for (const auto &entry : channels) {
        const Channel &c = entry.second;
        w.StartObject();
        w.Key("id");
        w.Uint(entry.first);
        key(w, "topic", c.topic);
        key(w, "encoding", c.encoding);
        key(w, "schemaName", c.schemaName);
        key(w, "schema", c.schema);
        // An empty string would still be a value to the client, so an unset encoding is left out
        // altogether.
        if (!c.schemaEncoding.empty()) {
            key(w, "schemaEncoding", c.schemaEncoding);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

std::string unadvertiseJson(const std::vector<ChannelId> &channels) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "op", "unadvertise");
    w.Key("channelIds");
    w.StartArray();
    for (ChannelId id : channels) {
        w.Uint(id);
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

std::string statusJson(StatusLevel level, const std::string &message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "op", "status");
    w.Key("level");
    // Sent as a number, Warning as 1, so the values of StatusLevel are part of the wire format and
    // must not be renumbered.
    w.Int(static_cast<int>(level));
    key(w, "message", message);
    w.EndObject();
    return buffer.GetString();
}

std::array<uint8_t, kMessageDataHeaderSize> messageDataHeader(uint32_t subscription,
                                                              uint64_t receiveTimeNs) {
    std::array<uint8_t, kMessageDataHeaderSize> header{};
    header[0] = 0x01;
    // The id fills bytes 1 to 4 and the time bytes 5 to 12. Shifting puts the lowest byte first
    // whatever the host's own order: subscription 258 (0x0102) becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) {
        header[1 + i] = static_cast<uint8_t>(subscription >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        header[5 + i] = static_cast<uint8_t>(receiveTimeNs >> (8 * i));
    }
    return header;
}

// The kind starts as Invalid and changes only at the end of a branch, so each early return reports
// Invalid together with its error. Entries read before a bad one stay in the lists, so a caller
// has to look at kind before using them.
ClientRequest parseClientRequest(const std::string &text) {
    ClientRequest request;
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        request.error = "not a JSON object";
        return request;
    }
    const auto op = document.FindMember("op");
    if (op == document.MemberEnd() || !op->value.IsString()) {
        request.error = "no \"op\"";
        return request;
    }
    request.op = op->value.GetString();
    if (request.op == "subscribe") {
        const auto list = document.FindMember("subscriptions");
        if (list == document.MemberEnd() || !list->value.IsArray()) {
            request.error = "subscribe without \"subscriptions\"";
            return request;
        }
        for (const rapidjson::Value &s : list->value.GetArray()) {
            // The order of these tests matters: HasMember() needs an object, and operator[] needs
            // a member that exists, otherwise rapidjson's assertions fail.
            if (!s.IsObject() || !s.HasMember("id") || !s.HasMember("channelId") ||
                !isUint32(s["id"]) || !isUint32(s["channelId"])) {
                request.error = "a subscription needs \"id\" and \"channelId\" (unsigned 32-bit)";
                return request;
            }
            request.subscriptions.emplace_back(s["id"].GetUint(), s["channelId"].GetUint());
        }
        request.kind = ClientRequest::Kind::Subscribe;
    } else if (request.op == "unsubscribe") {
        const auto list = document.FindMember("subscriptionIds");
        if (list == document.MemberEnd() || !list->value.IsArray()) {
            request.error = "unsubscribe without \"subscriptionIds\"";
            return request;
        }
        for (const rapidjson::Value &id : list->value.GetArray()) {
            if (!isUint32(id)) {
                request.error = "subscription ids are unsigned 32-bit numbers";
                return request;
            }
            request.subscriptionIds.push_back(id.GetUint());
        }
        request.kind = ClientRequest::Kind::Unsubscribe;
    } else {
        // An unknown operation is not an error here: op keeps its name and error stays empty, so
        // the caller can say what was refused.
        request.kind = ClientRequest::Kind::Unsupported;
    }
    return request;
}

}  // namespace foxglove

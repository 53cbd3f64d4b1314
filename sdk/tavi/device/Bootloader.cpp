/*
 * Sends the steps of a firmware update to a scanner as JSON requests over the session inherited
 * from DeviceBase. The plain steps go through simpleRequest, while the two that carry binary data
 * build their own request with Base64 text under "params". Nothing here tracks progress, so the
 * caller keeps the order of the steps and checks each returned code before going on.
 */
#include "sdk/tavi/device/Bootloader.h"

#include <string>

#include "sdk/tavi/device/Base64.h"

namespace tavi_sdk {
namespace {

constexpr size_t kDigestSize = 16;

}  // namespace

Bootloader::Bootloader(const Location &location) : DeviceBase(location) {}

int Bootloader::beginUpdate() {
    return simpleRequest("firmware/beginUpdate");
}

int Bootloader::writeData(const uint8_t *data, int length) {
    // A null pointer is accepted with length 0, which sends an empty "content".
    if (length < 0 || (data == nullptr && length > 0)) {
        return RESULT_FAILED;
    }
    const std::string content = base64Encode(data, static_cast<size_t>(length));
    rapidjson::Document request = session_->createRequest();
    auto &allocator = request.GetAllocator();
    request["method"].SetString(rapidjson::StringRef("firmware/writeData"));
    rapidjson::Value params(rapidjson::kObjectType);
    // The text is copied into the request's allocator, so the document does not depend on the
    // local string.
    params.AddMember("content",
                     rapidjson::Value(content.c_str(),
                                      static_cast<rapidjson::SizeType>(content.size()), allocator),
                     allocator);
    request.AddMember("params", params, allocator);
    rapidjson::Document response;
    return session_->executeRequest(std::move(request), response);
}

int Bootloader::endUpdate() {
    return simpleRequest("firmware/endUpdate");
}

int Bootloader::verifyHash(const uint8_t *digest, bool &matches) {
    if (digest == nullptr) {
        return RESULT_FAILED;
    }
    // Exactly 16 bytes are read from digest, so the caller's buffer must hold at least that many.
    const std::string expected = base64Encode(digest, kDigestSize);
    rapidjson::Document request = session_->createRequest();
    auto &allocator = request.GetAllocator();
    request["method"].SetString(rapidjson::StringRef("firmware/verifyHash"));
    rapidjson::Value params(rapidjson::kObjectType);
    params.AddMember("expected",
                     rapidjson::Value(expected.c_str(),
                                      static_cast<rapidjson::SizeType>(expected.size()), allocator),
                     allocator);
    request.AddMember("params", params, allocator);
    rapidjson::Document response;
    const int result = session_->executeRequest(std::move(request), response);
    // A result other than true still returns RESULT_OK, with matches false, so callers must test
    // both. On any other code matches keeps its old value.
    if (result == RESULT_OK) {
        matches = response["result"].IsTrue();
    }
    return result;
}

int Bootloader::commitUpdate() {
    return simpleRequest("firmware/commitUpdate");
}

}  // namespace tavi_sdk

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <rapidjson/document.h>

#include "sdk/tavi/device/ScanBlock.h"
#include "sdk/tavi/transport/ScanNotification.h"

namespace tavi_sdk {

// Decoding of scan data into a ScanBlock. Pure functions.

// A datagram that already passed checkDatagram: one layer, raw false. RESULT_OK, or
// RESULT_PROTOCOL_ERROR (block untouched) when it is too short for its point count.
int decodeDatagram(const uint8_t *data, size_t size, ScanBlock &block);

// A "notification/laserScan" message. RESULT_OK, or RESULT_PROTOCOL_ERROR when "params" is not
// an object, "block" or "timestamp" is not an integer, "layers" is not an array, a layer is
// neither null nor an object, or "ranges"/"intensities" is neither null nor valid Base64
// text. A null layer, and a "ranges" or "intensities" that is absent or null, comes out empty
// (never as the previous block's values). A rejected message may leave layers before the
// faulty one decoded. `scratch` is a reusable buffer for intensities.
int decodeLaserScanNotification(const rapidjson::Value &message, ScanBlock &block,
                                std::vector<uint8_t> &scratch);
// The same for a plain scan notification read without a document: the same block, or the
// same RESULT_PROTOCOL_ERROR, as its document gives.
int decodeLaserScanNotification(const ScanNotification &message, ScanBlock &block,
                                std::vector<uint8_t> &scratch);

}  // namespace tavi_sdk

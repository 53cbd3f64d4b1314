/*
 * Turns scan data into the caller's ScanBlock, from either a binary datagram or a laser scan
 * notification, the latter as a JSON document or as an already parsed ScanNotification. Both
 * notification overloads pass each layer through decodeLayer, which is what keeps their results
 * alike. The only state between calls lives in the caller's block: the raw flag read with block 0
 * decides how the intensities of later blocks are unpacked. Blocks of one scan must therefore be
 * decoded in order into the same object.
 */
#include "sdk/tavi/device/ScanDecoder.h"

#include <cstring>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/Base64.h"
#include "sdk/tavi/transport/Datagram.h"

namespace tavi_sdk {
namespace {

// Looks at the first byte in memory of a 16-bit 1: it is 1 when the low byte is stored first,
// otherwise 0.
bool littleEndianHost() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t *>(&probe) == 1;
}

// Builds the value from single bytes, so it needs no alignment and works on either byte order:
// 0x34, 0x12 gives 0x1234.
uint16_t readU16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Low bits of a JSON integer of either sign; false when the value is no integer.
bool integerBits(const rapidjson::Value &value, uint64_t &bits) {
    if (value.IsUint64()) {
        bits = value.GetUint64();
        return true;
    }
    // Reached only by negative integers, since the test above takes the others. The conversion
    // wraps modulo 2^64, so -1 becomes all ones and a later cut to 8 bits gives 255.
    if (value.IsInt64()) {
        bits = static_cast<uint64_t>(value.GetInt64());
        return true;
    }
    return false;
}

// A layer member that is absent, null or a string is well-formed.
bool memberShapeOk(const rapidjson::Value &layer, const char *name) {
    const auto it = layer.FindMember(name);
    return it == layer.MemberEnd() || it->value.IsNull() || it->value.IsString();
}

// Absent and null both give a null pointer. The layer must be an object, because FindMember
// requires one.
const rapidjson::Value *stringMember(const rapidjson::Value &layer, const char *name) {
    const auto it = layer.FindMember(name);
    return it != layer.MemberEnd() && it->value.IsString() ? &it->value : nullptr;
}

// Decodes Base64 straight into the 16-bit vector (little-endian values); an odd last byte is
// not stored.
bool decodeRanges(const char *s, size_t size, std::vector<uint16_t> &ranges) {
    const size_t bytes = base64DecodedSize(s, size);
    // Rounded up so that an odd last byte still has room while decoding: 5 bytes need three
    // elements, and the resize to bytes / 2 afterwards leaves the two complete values.
    ranges.resize((bytes + 1) / 2);
    if (!base64DecodeInto(s, size, reinterpret_cast<uint8_t *>(ranges.data()))) {
        ranges.resize(bytes / 2);
        return false;
    }
    ranges.resize(bytes / 2);
    // The bytes were written in wire order, low byte first, so a big-endian host has to swap each
    // value.
    if (!littleEndianHost()) {
        for (auto &v : ranges)
            v = static_cast<uint16_t>((v << 8) | (v >> 8));
    }
    return true;
}

bool decodeIntensities(const char *s, size_t size, bool raw, std::vector<uint16_t> &out,
                       std::vector<uint8_t> &scratch) {
    // Decoding goes to scratch first because the bytes must be widened to 16 bits; `out` keeps its
    // old content when the text is invalid.
    if (!base64Decode(s, size, scratch))
        return false;
    // Six decoded bytes give three values when raw and six otherwise; an odd last byte of raw data
    // is dropped.
    if (raw) {
        out.resize(scratch.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = readU16(&scratch[2 * i]);
    } else {
        out.resize(scratch.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = scratch[i];
    }
    return true;
}

// Decodes one layer's two strings (null: absent or null); empties what is absent.
bool decodeLayer(const char *ranges, size_t rangesSize, const char *intensities,
                 size_t intensitiesSize, bool raw, ScanLayer &layer,
                 std::vector<uint8_t> &scratch) {
    // A null pointer, not a zero length, marks an absent array; an empty string still goes through
    // the decoder.
    if (!ranges) {
        layer.ranges.clear();
    } else if (!decodeRanges(ranges, rangesSize, layer.ranges)) {
        return false;
    }
    if (!intensities) {
        layer.intensities.clear();
    } else if (!decodeIntensities(intensities, intensitiesSize, raw, layer.intensities, scratch)) {
        return false;
    }
    return true;
}

}  // namespace

int decodeDatagram(const uint8_t *data, size_t size, ScanBlock &block) {
    if (size < kDatagramHeaderSize)
        return RESULT_PROTOCOL_ERROR;
    // Each point takes three bytes, two of range and one of intensity, so 100 points need 300
    // bytes after the header. Both size checks come before the first write to the block, and
    // surplus bytes are ignored.
    const size_t points = readU16(data + 6);
    if (size < kDatagramHeaderSize + 3 * points)
        return RESULT_PROTOCOL_ERROR;
    block.block = data[4];
    // The bytes are widened to unsigned before shifting; as a plain int, a top byte of 0x80 or
    // more would not fit when shifted by 24.
    block.timestamp = uint32_t(data[8]) | (uint32_t(data[9]) << 8) | (uint32_t(data[10]) << 16) |
                      (uint32_t(data[11]) << 24);
    block.raw = false;
    block.layers.resize(1);
    ScanLayer &layer = block.layers[0];
    layer.ranges.resize(points);
    layer.intensities.resize(points);
    const uint8_t *ranges = data + kDatagramHeaderSize;
    // The intensities follow the whole run of ranges rather than alternating with them: for 100
    // points they start 200 bytes after the first range.
    const uint8_t *intensities = ranges + 2 * points;
    for (size_t i = 0; i < points; ++i) {
        layer.ranges[i] = readU16(ranges + 2 * i);
        layer.intensities[i] = intensities[i];
    }
    return RESULT_OK;
}

int decodeLaserScanNotification(const rapidjson::Value &message, ScanBlock &block,
                                std::vector<uint8_t> &scratch) {
    if (!message.IsObject())
        return RESULT_PROTOCOL_ERROR;
    const auto paramsIt = message.FindMember("params");
    if (paramsIt == message.MemberEnd() || !paramsIt->value.IsObject()) {
        return RESULT_PROTOCOL_ERROR;
    }
    const rapidjson::Value &params = paramsIt->value;
    const auto blockIt = params.FindMember("block");
    const auto timestampIt = params.FindMember("timestamp");
    const auto layersIt = params.FindMember("layers");
    uint64_t blockBits = 0;
    uint64_t timestampBits = 0;
    // Each end test must precede the use of its iterator, as the end iterator may not be
    // dereferenced.
    if (blockIt == params.MemberEnd() || !integerBits(blockIt->value, blockBits) ||
        timestampIt == params.MemberEnd() || !integerBits(timestampIt->value, timestampBits) ||
        layersIt == params.MemberEnd() || !layersIt->value.IsArray()) {
        return RESULT_PROTOCOL_ERROR;
    }
    const auto &layers = layersIt->value;
    // Checks the shape of every layer before anything is written, so a message rejected up to here
    // leaves the block unchanged. Only invalid Base64 can fail later.
    for (const auto &layer : layers.GetArray()) {
        if (layer.IsNull())
            continue;
        if (!layer.IsObject() || !memberShapeOk(layer, "ranges") ||
            !memberShapeOk(layer, "intensities")) {
            return RESULT_PROTOCOL_ERROR;
        }
    }

    // Only the low bits are kept: a block number of 256 becomes 0 and is then treated as the start
    // of a scan.
    block.block = static_cast<uint8_t>(blockBits);
    block.timestamp = static_cast<uint32_t>(timestampBits);
    // Later blocks reuse the flag from block 0, so it is not looked up for them. In block 0, an
    // absent or non-boolean value counts as false.
    if (block.block == 0) {
        const auto rawIt = params.FindMember("raw");
        block.raw = rawIt != params.MemberEnd() && rawIt->value.IsTrue();
    }
    block.layers.resize(layers.Size());
    // The block object is reused from block to block: a layer or array that this block leaves
    // out (absent or null) is emptied, so that no samples of an earlier block pass for this
    // block's. A scanner that sends no intensities thus yields blocks without them.
    for (rapidjson::SizeType i = 0; i < layers.Size(); ++i) {
        const rapidjson::Value &element = layers[i];
        ScanLayer &layer = block.layers[i];
        const rapidjson::Value *ranges =
            element.IsNull() ? nullptr : stringMember(element, "ranges");
        const rapidjson::Value *intensities =
            element.IsNull() ? nullptr : stringMember(element, "intensities");
        if (!decodeLayer(
                ranges ? ranges->GetString() : nullptr, ranges ? ranges->GetStringLength() : 0,
                intensities ? intensities->GetString() : nullptr,
                intensities ? intensities->GetStringLength() : 0, block.raw, layer, scratch)) {
            // By now the block number, timestamp, layer count and earlier layers already belong to
            // the rejected message.
            return RESULT_PROTOCOL_ERROR;
        }
    }
    return RESULT_OK;
}

// Needs no shape checks, as the field types of ScanNotification already fix them; only Base64
// decoding can fail.
int decodeLaserScanNotification(const ScanNotification &message, ScanBlock &block,
                                std::vector<uint8_t> &scratch) {
    block.block = static_cast<uint8_t>(message.block);
    block.timestamp = static_cast<uint32_t>(message.timestamp);
    if (block.block == 0) {
        block.raw = message.raw;
    }
    block.layers.resize(message.layers.size());
    // As for a document: what this block leaves out is emptied.
    for (size_t i = 0; i < message.layers.size(); ++i) {
        const ScanNotification::Layer &element = message.layers[i];
        const bool ranges = !element.null && element.ranges.present;
        const bool intensities = !element.null && element.intensities.present;
        // The views are taken even for absent arrays; decodeLayer ignores the length when it is
        // given a null pointer.
        const std::string_view r = message.view(element.ranges);
        const std::string_view n = message.view(element.intensities);
        if (!decodeLayer(ranges ? r.data() : nullptr, r.size(), intensities ? n.data() : nullptr,
                         n.size(), block.raw, block.layers[i], scratch)) {
            return RESULT_PROTOCOL_ERROR;
        }
    }
    return RESULT_OK;
}

}  // namespace tavi_sdk

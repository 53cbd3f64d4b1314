/*
 * Lays out responses and scan packets as byte vectors and stamps the checksum last, because it
 * covers the fields stored before it. Field values are written as given, without range checks, so
 * packets that the host's validity checks reject can be built too.
 */
#include "sdk/orva20/packets/PacketEncoder.h"

#include <algorithm>

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"

namespace orva20_sdk {

std::vector<std::uint8_t> encodeResponse(const ResponseFields &fields) {
    std::vector<std::uint8_t> bytes(kPacketHeaderSize + fields.payload.size());
    storeU16Le(&bytes[0], fields.magic);
    storeU16Le(&bytes[2], fields.sequence);
    storeU16Le(&bytes[4], fields.status);
    storeU16Le(&bytes[6], fields.parameter);
    storeU16Le(&bytes[8], static_cast<std::uint16_t>(bytes.size()));
    std::copy(fields.payload.begin(), fields.payload.end(), bytes.begin() + kPacketHeaderSize);
    // An odd last payload byte is stored but not summed, as in GenericResponsePacket::isValid(): 3
    // bytes give length 15 and one summed word.
    restampChecksum(bytes, fields.payload.size() / 2);
    return bytes;
}

std::vector<std::uint8_t> encodeScanPacket(const ScanFields &fields) {
    std::vector<std::uint8_t> bytes(kPacketHeaderSize + 2 * fields.ranges.size());
    storeU16Le(&bytes[0], 0xFFFF);
    bytes[2] = fields.blockIndex;
    bytes[3] = static_cast<std::uint8_t>(fields.ranges.size());
    storeU16Le(&bytes[4], fields.word4);
    storeU32Le(&bytes[6], fields.word6);
    for (std::size_t i = 0; i < fields.ranges.size(); ++i) {
        storeU16Le(&bytes[kPacketHeaderSize + 2 * i], fields.ranges[i]);
    }
    restampChecksum(bytes, fields.ranges.size());
    return bytes;
}

// Bytes too short for the header and the requested words stay unchanged, which keeps the sum and
// the store inside the vector.
void restampChecksum(std::vector<std::uint8_t> &bytes, std::size_t bodyWords) {
    if (bytes.size() < kPacketHeaderSize + 2 * bodyWords) {
        return;
    }
    storeU16Le(&bytes[kChecksumOffset], packetChecksum(bytes.data(), bodyWords));
}

}  // namespace orva20_sdk

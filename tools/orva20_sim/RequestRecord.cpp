/*
 * Decodes a datagram's little-endian header into a record and judges whether the request is valid.
 */
#include "tools/orva20_sim/RequestRecord.h"

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"

namespace orva20_sim {

RequestRecord readRequest(const std::uint8_t *data, std::size_t bytes,
                          const asio::ip::udp::endpoint &sender) {
    using namespace orva20_sdk;
    RequestRecord record;
    record.command = static_cast<Command>(loadU16Le(data + 4));
    record.sequence = loadU16Le(data + 2);
    record.parameter = loadU16Le(data + 6);
    record.length = loadU16Le(data + 8);
    // The value fills bytes 12 to 15, so both the claimed and the received size must reach 16.
    record.payloadU32 = record.length >= 16 && bytes >= 16 ? loadU32Le(data + 12) : 0;
    // The length field may claim more than arrived; such a request is not checked further.
    const bool complete = record.length >= kPacketHeaderSize && record.length <= bytes;
    // Order matters: complete is tested before the checksum runs, which keeps it within the
    // received bytes and stops a length below the header size from taking the subtraction below
    // zero.
    record.valid = loadU16Le(data) == 0xFFFA && complete &&
                   loadU16Le(data + kChecksumOffset) ==
                       packetChecksum(data, (record.length - kPacketHeaderSize) / 2);
    record.sourceAddress = sender.address().to_string();
    record.sourcePort = sender.port();
    record.at = std::chrono::steady_clock::now();
    record.bytes.assign(data, data + bytes);
    return record;
}

}  // namespace orva20_sim

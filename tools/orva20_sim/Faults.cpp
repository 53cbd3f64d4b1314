#include "tools/orva20_sim/Faults.h"

#include "sdk/orva20/packets/ByteOrder.h"
#include "sdk/orva20/packets/Checksum.h"

namespace orva20_sim {

namespace {

// Longer than the host's 128-byte receive buffer.
constexpr std::size_t kOversizeAnswer = 200;
constexpr std::size_t kOversizeScan = 300;
// The byte of the block index, and the first index past the 24 blocks of a revolution.
constexpr std::size_t kBlockIndexOffset = 2;
constexpr std::uint8_t kBadBlockIndex = 24;

}  // namespace

std::vector<std::uint8_t> encodeAnswer(orva20_sdk::ResponseFields response,
                                       const SimulatorFaults &faults) {
    using namespace orva20_sdk;
    if (faults.wrongSequence) {
        response.sequence = static_cast<std::uint16_t>(response.sequence + 1);
    }
    std::vector<std::uint8_t> bytes = encodeResponse(response);
    if (faults.badChecksum) {
        storeU16Le(&bytes[kChecksumOffset],
                   static_cast<std::uint16_t>(loadU16Le(&bytes[kChecksumOffset]) + 1));
    }
    if (faults.oversizeResponses) {
        bytes.resize(kOversizeAnswer, 0);
    }
    return bytes;
}

void spoilScanPacket(std::vector<std::uint8_t> &bytes, SimulatorFaults::InvalidScan kind,
                     unsigned points) {
    using namespace orva20_sdk;
    switch (kind) {
        case SimulatorFaults::InvalidScan::BadChecksum:
            bytes[kChecksumOffset] ^= 0x5A;
            break;
        case SimulatorFaults::InvalidScan::Truncated:
            bytes.resize(kPacketHeaderSize + points);  // half of the codes are missing
            break;
        case SimulatorFaults::InvalidScan::Oversize:
            bytes.resize(kOversizeScan, 0);
            break;
        case SimulatorFaults::InvalidScan::BadBlockIndex:
            // A correct checksum, so that only the index gives the packet away.
            bytes[kBlockIndexOffset] = kBadBlockIndex;
            restampChecksum(bytes, points);
            break;
    }
}

}  // namespace orva20_sim

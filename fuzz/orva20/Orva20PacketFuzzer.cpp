// Feeds arbitrary datagrams to the response and scan packet checks and decoders, as the
// transports do: at most the buffer's capacity copied, the real received size recorded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdk/orva20/packets/GenericResponsePacket.h"
#include "sdk/orva20/packets/RangeCode.h"
#include "sdk/orva20/packets/ScanPacket.h"

using namespace orva20_sdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    GenericResponsePacket response;
    response.assign(data, size);
    if (response.isValid()) {
        // A valid response lies entirely within what arrived.
        if (response.length() > size || size > GenericResponsePacket::capacity()) {
            std::abort();
        }
        volatile std::uint32_t sink =
            response.sequence() + response.status() + response.parameter() + response.payloadU32();
        (void)sink;
    }

    ScanPacket scan;
    scan.assign(data, size);
    if (scan.isValid()) {
        if (12u + 2u * scan.pointCount() > size || scan.blockIndex() > 23 ||
            scan.pointCount() > 64) {
            std::abort();
        }
        float sum = 0;
        for (std::size_t i = 0; i < scan.pointCount(); ++i) {
            sum += decodeRangeCode(scan.rangeCode(i));
        }
        volatile float sink = sum;
        (void)sink;
    }
    return 0;
}

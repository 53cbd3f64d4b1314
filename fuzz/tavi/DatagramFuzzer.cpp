// The datagram check and decoder on arbitrary bytes; an accepted datagram must decode into
// exactly its point count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdk/tavi/ResultCode.h"
#include "sdk/tavi/device/ScanDecoder.h"
#include "sdk/tavi/transport/Datagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> copy(data, data + size);
    const bool accepted = tavi_sdk::checkDatagram(copy.data(), copy.size());
    tavi_sdk::ScanBlock block;
    const int result = tavi_sdk::decodeDatagram(copy.data(), copy.size(), block);
    if (accepted) {
        const size_t points = copy[6] | (copy[7] << 8);
        if (result != tavi_sdk::RESULT_OK || block.layers.size() != 1 ||
            block.layers[0].ranges.size() != points ||
            block.layers[0].intensities.size() != points || copy.size() != 16 + 3 * points) {
            std::abort();
        }
    }
    return 0;
}

#pragma once

#include <cstddef>

namespace recording {

// Which of `from` samples feeds sample `i` of `to`, spread evenly over the same sweep (nearest
// below): for a replay that serves another scanner's scans at a sample count its family can
// send.
inline size_t resampledIndex(size_t i, size_t to, size_t from) {
    return to == 0 ? 0 : i * from / to;
}

}  // namespace recording

#pragma once

#include <cstddef>

namespace foxglove {

// The built-in page (page/live.html), compiled into the program so that it works on a robot
// without internet: one HTML file with its script and style inside, no other request but the
// WebSocket back to where it came from.
extern const unsigned char kLivePage[];
extern const size_t kLivePageSize;

}  // namespace foxglove

#pragma once

#include <cstdint>
#include <vector>

namespace tavi_sdk {

// Metres per unit of a raw range.
constexpr double kRangeUnitMetres = 0.002;

// One layer of a scan block: raw ranges and intensities, one value per point, in the device's
// order of points.
struct ScanLayer {
    std::vector<uint16_t> ranges;
    std::vector<uint16_t> intensities;  // 0..255, or 16-bit raw values when the block is raw
};

// One block of a scan (a scan has blocks 0 to 7). The caller owns it and passes the same
// object for every block of a stream, so the vectors are reused.
struct ScanBlock {
    uint8_t block = 0;
    uint32_t timestamp = 0;
    bool raw = false;  // set by block 0 of a scan, kept for the following blocks
    std::vector<ScanLayer> layers;
};

}  // namespace tavi_sdk

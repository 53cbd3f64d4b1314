#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/LaserScan.h"
#include "sdk/orva20/packets/RangeCode.h"
#include "sdk/tavi/device/ScanBlock.h"

// Assembles one complete LaserScan out of the blocks that each scanner family delivers.
// The readers are templates over the block source so that the wrapper feeds them from the
// device and tests feed them scripted sequences; the rules are the same for both.
namespace scan_assembly {

// Sweep of both families: -135 deg to +135 deg, ranges 0 to 30 m.
constexpr float kAngleMin = -2.35619449f;
constexpr float kAngleMax = 2.35619449f;
constexpr float kRangeMin = 0.0f;
constexpr float kRangeMax = 30.0f;

// Older family: 24 packets per scan; its range codes are the device library's.
constexpr int kLegacyBlocksPerScan = 24;
constexpr int kLegacyPacketTimeoutMs = 3000;
constexpr int kLegacyMaxInvalidInARow = 5;

// Newer family: 8 blocks per scan; its range unit is the device library's.
constexpr int kTaviBlocksPerScan = 8;
// A raw range in metres: for every 16-bit value the single-precision quotient by 500 is the
// float nearest to raw * kRangeUnitMetres (2 mm) worked out in double, at a fraction of the
// instructions.
constexpr float kTaviUnitsPerMetre = 500.0f;
static_assert(tavi_sdk::kRangeUnitMetres == 1.0 / 500.0, "the quotient stands for the unit");

inline float taviRangeMetres(uint16_t raw) {
    return static_cast<float>(raw) / kTaviUnitsPerMetre;
}

inline void setSweep(LaserScan &scan) {
    scan.angle_min = kAngleMin;
    scan.angle_max = kAngleMax;
    scan.range_min = kRangeMin;
    scan.range_max = kRangeMax;
}

// The default for the readers' keepReading: read until the scan is complete or fails.
struct ReadToTheEnd {
    bool operator()() const { return true; }
};

inline uint8_t decodeTaviIntensity(uint16_t value, bool raw) {
    return static_cast<uint8_t>(raw ? (value >> 4) : value);
}

// Reads the next packet that passes its own check. read(packet, timeoutMs) returns the
// transport's status (0 = success). Five invalid packets in a row fail the read, and so does
// keepReading() turning false before a packet is read.
template <class Packet, class Read, class KeepReading>
bool readValidLegacyPacket(Read &read, Packet &packet, KeepReading &keepReading) {
    for (int invalid = 0; invalid < kLegacyMaxInvalidInARow; ++invalid) {
        if (!keepReading() || read(packet, kLegacyPacketTimeoutMs) != 0) {
            return false;
        }
        if (packet.isValid()) {
            return true;
        }
    }
    return false;
}

// Older family: waits for block 0, sizes the scan from it and stores every block at its own
// index until block 23. A block that would land beyond the vectors sized from block 0 (a
// larger point count, or an index whose samples do not fit) fails the read.
//
// keepReading() is asked before every packet; once it is false the read fails at once. A peer
// may send valid packets for ever without completing a scan, so whoever stops the reader
// relies on this rather than on the scan's end: stopping then waits for one packet's time-out
// at most.
template <class Packet, class Read, class KeepReading = ReadToTheEnd>
bool assembleLegacyScan(Read read, LaserScan &scan, KeepReading keepReading = {}) {
    Packet packet;
    do {
        if (!readValidLegacyPacket(read, packet, keepReading)) {
            return false;
        }
    } while (packet.blockIndex() != 0);

    setSweep(scan);
    scan.ranges.assign(static_cast<size_t>(kLegacyBlocksPerScan) * packet.pointCount(), 0.0f);
    scan.intensities.clear();

    for (;;) {
        const size_t b = packet.blockIndex();
        const size_t n = packet.pointCount();
        if ((b + 1) * n > scan.ranges.size()) {
            return false;
        }
        float *out = scan.ranges.data() + b * n;
        for (size_t j = 0; j < n; ++j) {
            out[j] = orva20_sdk::decodeRangeCode(packet.rangeCode(j));
        }
        if (b == kLegacyBlocksPerScan - 1) {
            return true;
        }
        if (!readValidLegacyPacket(read, packet, keepReading)) {
            return false;
        }
    }
}

// Newer family: waits for block 0, sizes the scan from its first layer and stores the first
// layer of every block at its own index until block 7. read(block) returns a result code
// (0 = success) and fills the same block object each time, so block 0's raw flag governs the
// scan. A scan carries intensities when block 0 does; a later block without them (or without
// samples at all) leaves its slot at 0. A block without layers, with more values than block 0,
// with some but fewer intensities than ranges, or with an index above 7, fails the read
// instead of writing outside the vectors. keepReading() is asked before every block, as for
// the older family.
template <class Block, class Read, class KeepReading = ReadToTheEnd>
bool assembleTaviScan(Read read, LaserScan &scan, KeepReading keepReading = {}) {
    Block block;
    do {
        if (!keepReading() || read(block) != 0) {
            return false;
        }
    } while (block.block != 0);

    if (block.layers.empty()) {
        return false;
    }
    const size_t slot = block.layers[0].ranges.size();
    const size_t size = static_cast<size_t>(kTaviBlocksPerScan) * slot;
    setSweep(scan);
    // Sized without clearing: what no block writes is zeroed before it could show, so that a
    // scan whose blocks each fill their own slot is written once. A block of another size
    // lands elsewhere than its slot; before it, every slot not yet written is zeroed, and it
    // then writes over zeros and earlier blocks as it would over a cleared scan.
    scan.ranges.resize(size);
    scan.intensities.resize(block.layers[0].intensities.empty() ? 0 : size);
    unsigned rangeSlots = 0;      // slots written with their block's ranges
    unsigned intensitySlots = 0;  // and intensities
    const auto zeroTheRest = [&] {
        for (size_t k = 0; k < static_cast<size_t>(kTaviBlocksPerScan); ++k) {
            if ((rangeSlots & (1u << k)) == 0) {
                std::fill_n(scan.ranges.data() + k * slot, slot, 0.0f);
            }
            if (!scan.intensities.empty() && (intensitySlots & (1u << k)) == 0) {
                std::fill_n(scan.intensities.data() + k * slot, slot, uint8_t{0});
            }
        }
        rangeSlots = intensitySlots = (1u << kTaviBlocksPerScan) - 1;
    };

    for (;;) {
        if (block.layers.empty()) {
            return false;
        }
        const auto &layer = block.layers[0];
        const size_t b = block.block;
        const size_t m = layer.ranges.size();
        const size_t n = layer.intensities.size();
        if ((b + 1) * m > size || (n != 0 && n < m)) {
            return false;
        }
        if (m != slot) {
            zeroTheRest();
        }
        const unsigned bit = b < static_cast<size_t>(kTaviBlocksPerScan) ? 1u << b : 0u;
        rangeSlots |= bit;
        float *ranges = scan.ranges.data() + b * m;
        for (size_t i = 0; i < m; ++i) {
            ranges[i] = taviRangeMetres(layer.ranges[i]);
        }
        if (n != 0 && !scan.intensities.empty()) {
            // One loop per kind, so that each narrows many samples at a time.
            intensitySlots |= bit;
            uint8_t *intensities = scan.intensities.data() + b * m;
            const uint16_t *values = layer.intensities.data();
            if (block.raw) {
                for (size_t i = 0; i < m; ++i) {
                    intensities[i] = decodeTaviIntensity(values[i], true);
                }
            } else {
                for (size_t i = 0; i < m; ++i) {
                    intensities[i] = decodeTaviIntensity(values[i], false);
                }
            }
        }
        if (b == kTaviBlocksPerScan - 1) {
            zeroTheRest();
            return true;
        }
        if (!keepReading() || read(block) != 0) {
            return false;
        }
    }
}

}  // namespace scan_assembly

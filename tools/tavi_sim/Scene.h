#pragma once

#include <cstdint>

namespace tavi_sim {

// A synthetic room seen from the scanner at the origin: four walls with a doorway and a
// window (no return), a pillar, a box with a reflective label and a person walking across.
// Ranges are in units of 2 mm (0 = no return), intensities 0..255.
class Scene {
public:
    // Fills `points` samples of block `block` (of 8) of the scan taken at `seconds`.
    void render(double seconds, uint64_t scanIndex, unsigned block, unsigned points,
                uint16_t *ranges, uint8_t *intensities) const;

    // Distance in metres and intensity along the ray at `angle` (radian), 0 m when nothing
    // reflects.
    void cast(double seconds, double angle, double &metres, double &intensity) const;
};

}  // namespace tavi_sim

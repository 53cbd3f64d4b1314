#pragma once

#include <QColor>

#include <cstdint>

// Colour of a marker for an echo strength from 0 to 255: a ramp from blue through green and
// yellow towards red. Intensities are divided by 256, so pure red is never reached.
QColor intensityColor(uint8_t intensity);

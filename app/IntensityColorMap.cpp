/*
 * Blends linearly between neighbouring entries of a four-colour table, whose three gaps each cover
 * a third of the intensity scale.
 */
#include "app/IntensityColorMap.h"

#include <cmath>

QColor intensityColor(uint8_t intensity) {
    static const float stops[4][3] = {
        {0.0f, 0.0f, 1.0f},  // blue
        {0.0f, 1.0f, 0.0f},  // green
        {1.0f, 1.0f, 0.0f},  // yellow
        {1.0f, 0.0f, 0.0f},  // red
    };
    const float t = static_cast<float>(intensity) * 0.00390625f;
    float rgb[3];
    if (t <= 0.0f) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = stops[0][c];
    } else if (t >= 1.0f) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = stops[3][c];
    } else {
        // Here t is below 1, so m is at most 2 and stops[m + 1] stays inside the table. Intensity
        // 128 gives s = 1.5, m = 1, f = 0.5: halfway from green to yellow.
        const float s = 3.0f * t;
        const int m = static_cast<int>(std::floor(s));
        const float f = s - static_cast<float>(m);
        for (int c = 0; c < 3; ++c)
            rgb[c] = stops[m][c] + (stops[m + 1][c] - stops[m][c]) * f;
    }
    // The casts drop the fraction: 127.5 becomes 127.
    return QColor(static_cast<int>(rgb[0] * 255.0f), static_cast<int>(rgb[1] * 255.0f),
                  static_cast<int>(rgb[2] * 255.0f));
}

/*
 * Turns text such as "25.6us" into nanoseconds per tick: strtod reads the number and the exact
 * suffix left over picks the scale.
 */
#include "tools/tavi_sim/TickUnit.h"

#include <cstdlib>

namespace tavi_sim {

bool parseTickUnit(const std::string &text, double &nsPerTick) {
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        return false;
    }
    const std::string suffix(end);
    double scale = 0;
    if (suffix == "ns") {
        scale = 1;
    } else if (suffix == "us") {
        scale = 1e3;
    } else if (suffix == "ms") {
        scale = 1e6;
    } else {
        return false;
    }
    const double ns = value * scale;
    // Negated so that NaN, which strtod can read, fails too; 10ms gives 1e7 and just passes.
    if (!(ns >= 1.0 && ns <= 1e7)) {
        return false;
    }
    nsPerTick = ns;
    return true;
}

}  // namespace tavi_sim

#pragma once

#include <cstdint>
#include <string>

// How far a transfer has come, as the firmware update shows it in the window and on the
// terminal: "178.2 kB of 409.6 kB", then, once a rate is known, "  354.8 kB/s  1 s left".
std::string transferFigures(std::uint64_t written, std::uint64_t total, double seconds);

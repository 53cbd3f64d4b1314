#pragma once

#include <memory>

#include "core/LaserScan.h"

// A scan of a furnished room as a scanner in it would see it: walls, a doorway into a long
// corridor, a pillar, a cabinet and a reflective strip, over the usual -135..+135 degree sweep.
// The same sample count always gives the same scan.
std::shared_ptr<LaserScan> makeRoomScan(int samples);

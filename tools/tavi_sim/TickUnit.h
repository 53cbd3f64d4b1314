#pragma once

#include <string>

namespace tavi_sim {

// The unit of the scanner's block timestamps as people write it: a number and ns, us or ms
// ("1us", "10us", "1ms", "25.6us"), from 1 ns to 10 ms per tick. False for anything else.
bool parseTickUnit(const std::string &text, double &nsPerTick);

}  // namespace tavi_sim

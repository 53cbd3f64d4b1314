#pragma once

#include <string>
#include <utility>
#include <vector>

class GenericDeviceInfo;

// What the operator may want to know about a listed scanner, as labelled lines: family,
// model, DNS-SD name, and where it is (address and port, or USB bus and address).
std::vector<std::pair<std::string, std::string>> describeDevice(const GenericDeviceInfo &info);

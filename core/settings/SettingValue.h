#pragma once

#include <cstdint>
#include <string>

// A value in every form a setting may have; the setting's kind says which member counts.
struct SettingValue {
    long number = 0;       // Int and Port (host order)
    bool flag = false;     // Bool
    uint32_t address = 0;  // Address and Mask, network byte order
    double real = 0;       // Real
    std::string text;      // Text
};

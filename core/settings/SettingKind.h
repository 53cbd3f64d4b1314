#pragma once

// What kind of value a setting holds, which decides how it is typed, checked and shown.
enum class SettingKind {
    Text,     // read only text ("TAVI-S1")
    Real,     // read only number with decimals (a measured motor frequency)
    Int,      // whole number within a range or from a list of choices
    Bool,     // true or false
    Address,  // IPv4 address, network byte order
    Mask,     // IPv4 subnet mask, network byte order
    Port,     // UDP port number, 1 to 65535
};

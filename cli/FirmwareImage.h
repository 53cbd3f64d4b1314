#pragma once

#include <cstdint>
#include <string>

// A firmware image file as `firmware` checks it before anything is sent: it exists, is a
// regular file, can be read to its end and is not empty.
struct FirmwareImage {
    std::uint64_t size = 0;
    std::string md5;  // lower-case hex

    // Reads the whole file; throws CliError (usage) that says what is wrong with it.
    static FirmwareImage check(const std::string &path);
};

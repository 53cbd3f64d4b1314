#pragma once

#include <cstdint>
#include <string>

// A firmware image file as `firmware` checks it before anything is sent: it exists, is a
// regular file of at most kMaxSize bytes, can be read to its end and is not empty.
struct FirmwareImage {
    // Scanners' images are well under a megabyte; anything this large is not one.
    static constexpr std::uint64_t kMaxSize = 64ull * 1024 * 1024;

    std::uint64_t size = 0;
    std::string md5;  // lower-case hex

    // Reads the whole file; throws CliError (usage) that says what is wrong with it.
    static FirmwareImage check(const std::string &path);
};

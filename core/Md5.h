#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// MD5 (RFC 1321): the digest by which a scanner's bootloader checks a firmware image.
class Md5 {
public:
    Md5();
    void update(const uint8_t *data, size_t size);
    std::array<uint8_t, 16> finish();

    static std::array<uint8_t, 16> digest(const uint8_t *data, size_t size);
    static std::string hex(const std::array<uint8_t, 16> &digest);

private:
    void block(const uint8_t *chunk);

    uint32_t state_[4];
    uint64_t length_ = 0;
    uint8_t buffer_[64];
    size_t buffered_ = 0;
};

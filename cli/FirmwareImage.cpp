/*
 * Checks a firmware image and computes its size and MD5 digest in one pass. The file's type and
 * declared size are tested before it is opened, then its content is read in blocks under the same
 * size limit. Each problem ends in refuse(), which throws, so a returned FirmwareImage has passed
 * all the checks.
 */
#include "cli/FirmwareImage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/CliError.h"
#include "core/Md5.h"

namespace {

const char *const kNothingSent = "; nothing was sent to the scanner";

[[noreturn]] void refuse(const std::string &path, const std::string &problem) {
    throw CliError(kExitUsage, "firmware: " + path + ": " + problem + kNothingSent);
}

}  // namespace

FirmwareImage FirmwareImage::check(const std::string &path) {
    std::error_code error;
    // Symbolic links are followed. With the error_code overload a failed lookup does not throw; it
    // yields a type other than regular and is refused below.
    const auto status = std::filesystem::status(std::filesystem::u8path(path), error);
    if (status.type() == std::filesystem::file_type::not_found) {
        refuse(path, "no such file");
    }
    if (status.type() == std::filesystem::file_type::directory) {
        refuse(path, "is a directory, not a firmware image");
    }
    if (status.type() != std::filesystem::file_type::regular) {
        refuse(path, "is not a regular file (a device, pipe or socket), not a firmware image");
    }
    const auto declared = std::filesystem::file_size(std::filesystem::u8path(path), error);
    // If the size cannot be determined this test is passed over, and the limit inside the reading
    // loop still applies.
    if (!error && declared > kMaxSize) {
        refuse(path, std::to_string(declared) + " bytes, more than a firmware image has (at most " +
                         std::to_string(kMaxSize) + ")");
    }
    errno = 0;
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
    }
    Md5 md5;
    FirmwareImage image;
    char buffer[65536];
    // The last, short block makes read() fail but still has a count: 100000 bytes come as 65536,
    // then 34464, and the next attempt yields 0 and ends the loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        const auto length = static_cast<std::size_t>(file.gcount());
        md5.update(reinterpret_cast<const std::uint8_t *>(buffer), length);
        image.size += length;
        if (image.size > kMaxSize) {  // grew since it was looked at
            refuse(path, "more than " + std::to_string(kMaxSize) +
                             " bytes, more than a firmware image has");
        }
    }
    // The loop ends the same way at the end of the file and on a read error; bad() tells them
    // apart, so a partial digest is not returned.
    if (file.bad()) {
        refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (image.size == 0) {
        refuse(path, "is empty");
    }
    image.md5 = Md5::hex(md5.finish());
    return image;
}

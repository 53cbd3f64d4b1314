#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Md5.h"

namespace {

std::string hexOf(const std::string &text) {
    return Md5::hex(Md5::digest(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

}  // namespace

// The test suite of RFC 1321 (appendix A.5): the scanner and this program must agree with
// every other MD5, not only with each other.
TEST(Md5Test, MatchesTheReferenceDigests) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hexOf(c.first), c.second) << '"' << c.first << '"';
    }
}

// An image arrives in 512-byte pieces: feeding it piecewise, across block boundaries, gives
// the digest of the whole.
TEST(Md5Test, PiecewiseEqualsWhole) {
    std::string image;
    for (int i = 0; i < 3001; ++i) {
        image.push_back(static_cast<char>(i * 7));
    }
    ASSERT_EQ(hexOf(image), "d1fb89db9b52223fa9ccbed7d9620d4f");
    for (size_t piece : {1u, 63u, 64u, 65u, 512u}) {
        Md5 md5;
        for (size_t at = 0; at < image.size(); at += piece) {
            const size_t length = std::min(piece, image.size() - at);
            md5.update(reinterpret_cast<const uint8_t *>(image.data()) + at, length);
        }
        EXPECT_EQ(Md5::hex(md5.finish()), hexOf(image)) << "pieces of " << piece;
    }
}

// Text from outside printed safely: nothing in it can end a line, move the cursor or send a
// terminal command, while ordinary names (UTF-8 included) stay as they are.

#include <gtest/gtest.h>

#include "core/PrintableText.h"

TEST(PrintableTextTest, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"SIM-000001", "SIM-000001"},
        {"Halle S\xc3\xbc"
         "d \xe2\x86\x92 3",
         "Halle S\xc3\xbc"
         "d \xe2\x86\x92 3"},
        {"a\nquillon-cli: publish: forged", "a\\nquillon-cli: publish: forged"},
        {"\r\t", "\\r\\t"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\u009b31m"},  // CSI as a UTF-8 C1 control
        {"raw \x9b"
         "31m",
         "raw \\x9b31m"},  // CSI as a lone 8-bit byte
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"cut \xe2\x86", "cut \\xe2\\x86"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},  // an escape cannot be faked
    };
    for (const auto &c : cases) {
        EXPECT_EQ(printableText(c.in), c.out) << c.in;
    }
}

TEST(PrintableTextTest, QuotedTextIsCutWithItsLength) {
    EXPECT_EQ(quotedText("a b"), "\"a b\"");
    EXPECT_EQ(quotedText(std::string(65526, 'a'), 4), "\"aaaa...\" (65526 bytes)");
}

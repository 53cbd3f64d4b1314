/*
 * Checks with a table of escaped full names that the instance name ends at the first unescaped dot
 * and comes back with its escapes decoded.
 */
#include <gtest/gtest.h>

#include "sdk/tavi/discovery/ServiceName.h"

namespace {

TEST(ServiceName, InstanceNameIsTheFirstLabelUnescaped) {
    // An escape of three digits is decimal: \032 is byte 32, a space, and \195\164 are the bytes
    // 0xC3 0xA4.
    const struct {
        const char *fullName;
        const char *instance;
    } cases[] = {
        {"Bench._tavi._tcp.local.", "Bench"},
        {"Scanner\\032One._tavi._tcp.local.", "Scanner One"},
        {"a\\.b._tavi._tcp.local.", "a.b"},
        {"back\\\\slash._tavi._tcp.local.", "back\\slash"},
        {"Sch\\195\\164r._tavi._tcp.local.", "Sch\xC3\xA4r"},
        {"x\\256y._tavi._tcp.local.", "x256y"},  // above 255: not a byte, the digit stands
        {"short\\03", "short03"},                // too few digits at the end
        {"trailing\\", "trailing"},
        {"nodot", "nodot"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tavi_sdk::instanceNameFromFullName(c.fullName), c.instance) << c.fullName;
    }
}

}  // namespace

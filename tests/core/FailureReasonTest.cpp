// The one table of failure wording: every result code of both families side by side, as the
// window's tool tip and log, standard error and quillon-cli all show them. A code without its
// own text, or two codes that read alike, would leave the operator guessing.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/FailureReason.h"
#include "sdk/orva20/transport/Status.h"
#include "sdk/tavi/ResultCode.h"

namespace {

struct Row {
    const char *family;
    int code;
    std::string text;
};

}  // namespace

TEST(FailureReasonTest, EveryResultCodeOfBothFamiliesHasOneText) {
    const Row rows[] = {
        {"tavi", tavi_sdk::RESULT_OK, ""},
        {"tavi", tavi_sdk::RESULT_CONNECTION_REFUSED, "connection refused"},
        {"tavi", tavi_sdk::RESULT_TIMED_OUT, "scanner not answering requests"},
        {"tavi", tavi_sdk::RESULT_ADDRESS_IN_USE, "data port already in use"},
        {"tavi", tavi_sdk::RESULT_PROTOCOL_ERROR, "protocol error"},
        {"tavi", tavi_sdk::RESULT_NOT_SUPPORTED, "request not supported by the scanner"},
        {"tavi", tavi_sdk::RESULT_INVALID_ARGUMENT, "request refused as invalid"},
        {"tavi", tavi_sdk::RESULT_INTERNAL_ERROR, "scanner reported an internal error"},
        {"tavi", tavi_sdk::RESULT_FAILED, "connection failed"},
        {"tavi", tavi_sdk::RESULT_CONNECTION_LOST, "connection closed by the scanner"},
        {"orva20", static_cast<int>(orva20_sdk::Status::Success), ""},
        {"orva20", static_cast<int>(orva20_sdk::Status::NoDevice), "device not present"},
        {"orva20", static_cast<int>(orva20_sdk::Status::Busy),
         "data port in use or access refused"},
        {"orva20", static_cast<int>(orva20_sdk::Status::Timeout), "scanner not answering requests"},
        {"orva20", static_cast<int>(orva20_sdk::Status::NotSupported),
         "not supported by the transport"},
        {"orva20", static_cast<int>(orva20_sdk::Status::IoError), "input/output error"},
    };
    std::set<std::string> tavi, orva20;
    for (const Row &row : rows) {
        const bool newer = std::string(row.family) == "tavi";
        const std::string text = newer ? failure_reason::forTaviResult(row.code)
                                       : failure_reason::forLegacyStatus(row.code);
        EXPECT_EQ(text, row.text) << row.family << " " << row.code;
        (newer ? tavi : orva20).insert(text);
    }
    EXPECT_EQ(tavi.size(), 10u);  // no two codes alike
    EXPECT_EQ(orva20.size(), 6u);

    // A connection attempt words its time-out as such; the rest as the table.
    EXPECT_EQ(failure_reason::forTaviConnect(tavi_sdk::RESULT_TIMED_OUT, 3000),
              "no connection within 3 s");
    EXPECT_EQ(failure_reason::forTaviConnect(tavi_sdk::RESULT_CONNECTION_REFUSED, 1000),
              "connection refused");
    EXPECT_EQ(failure_reason::stalled(3000), "stream stalled: no scan for 3 s");
    EXPECT_EQ(failure_reason::stalled(2500), "stream stalled: no scan for 2500 ms");
}

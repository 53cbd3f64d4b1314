#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <umockdev.h>

#include "tests/sdk/orva20/EmulatedUsbScanner.h"

namespace orva20_test {

// A test with one emulated scanner at USB 001:005 in a testbed of its own; skipped outside
// umockdev-wrapper.
class EmulatedUsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        testbed = umockdev_testbed_new();
        if (!umockdev_in_mock_environment()) {
            GTEST_SKIP() << "needs the umockdev preload library (run under umockdev-wrapper)";
        }
        scanner = std::make_unique<EmulatedUsbScanner>(testbed, 1, 5, 0x16D0, 0x0DB7);
    }
    void TearDown() override {
        scanner.reset();
        if (testbed != nullptr) {
            g_object_unref(testbed);
        }
    }

    UMockdevTestbed *testbed = nullptr;
    std::unique_ptr<EmulatedUsbScanner> scanner;
};

}  // namespace orva20_test

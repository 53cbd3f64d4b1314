// Scan assembly from scripted block sequences: the same readers the device wrapper uses, fed
// with real older-family scan packets (encoded bytes, real checksum check) and newer-family
// blocks as the device library decodes them.

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/LaserScan.h"
#include "core/ScanAssembly.h"
#include "sdk/orva20/packets/PacketEncoder.h"
#include "sdk/orva20/packets/ScanPacket.h"
#include "sdk/tavi/device/ScanBlock.h"

namespace {

using orva20_sdk::ScanPacket;
using tavi_sdk::ScanBlock;

// ---- older family -------------------------------------------------------------------------

struct LegacyStep {
    std::vector<uint8_t> bytes;  // empty: the read times out
};

LegacyStep packet(uint8_t block, std::vector<uint16_t> ranges) {
    orva20_sdk::ScanFields fields;
    fields.blockIndex = block;
    fields.ranges = std::move(ranges);
    return {orva20_sdk::encodeScanPacket(fields)};
}

LegacyStep corrupted(uint8_t block, size_t points) {
    LegacyStep step = packet(block, std::vector<uint16_t>(points, 100));
    step.bytes[10] ^= 0x55;  // checksum no longer adds up
    return step;
}

LegacyStep timeout() {
    return {};
}

// Plays the steps in order; past the end every read times out.
class LegacyScript {
public:
    explicit LegacyScript(std::vector<LegacyStep> steps) : steps_(steps.begin(), steps.end()) {}

    int operator()(ScanPacket &out, int timeoutMs) {
        timeouts.push_back(timeoutMs);
        if (steps_.empty() || steps_.front().bytes.empty()) {
            if (!steps_.empty()) {
                steps_.pop_front();
            }
            return 3;  // Status::Timeout
        }
        out.assign(steps_.front().bytes.data(), steps_.front().bytes.size());
        steps_.pop_front();
        ++reads;
        return 0;
    }

    size_t left() const { return steps_.size(); }
    int reads = 0;
    std::vector<int> timeouts;

private:
    std::deque<LegacyStep> steps_;
};

bool readLegacy(LegacyScript &script, LaserScan &scan) {
    return scan_assembly::assembleLegacyScan<ScanPacket>(std::ref(script), scan);
}

std::vector<LegacyStep> fullLegacyScan(size_t points, uint16_t code = 250) {
    std::vector<LegacyStep> steps;
    for (uint8_t b = 0; b < 24; ++b) {
        steps.push_back(packet(b, std::vector<uint16_t>(points, code)));
    }
    return steps;
}

TEST(LegacyScanAssembly, CompleteScanHasSweepSizeAndNoIntensities) {
    auto steps = fullLegacyScan(4);
    steps[5] = packet(5, {0x4E44, 0x544F, 250, 65000});
    LegacyScript script(steps);
    LaserScan scan{};
    ASSERT_TRUE(readLegacy(script, scan));

    EXPECT_FLOAT_EQ(scan.angle_min, -2.3561945f);
    EXPECT_FLOAT_EQ(scan.angle_max, 2.3561945f);
    EXPECT_EQ(scan.range_min, 0.0f);
    EXPECT_EQ(scan.range_max, 30.0f);
    ASSERT_EQ(scan.ranges.size(), 96u);
    EXPECT_TRUE(scan.intensities.empty());
    EXPECT_FLOAT_EQ(scan.ranges[0], 2.5f);
    EXPECT_EQ(scan.ranges[20], 0.0f);                                    // 0x4E44: no return
    EXPECT_EQ(scan.ranges[21], std::numeric_limits<float>::infinity());  // 0x544F
    EXPECT_FLOAT_EQ(scan.ranges[22], 2.5f);
    EXPECT_FLOAT_EQ(scan.ranges[23], 650.0f);
    for (int t : script.timeouts) {
        EXPECT_EQ(t, 3000);
    }
}

TEST(LegacyScanAssembly, StartsAtBlockZero) {
    std::vector<LegacyStep> steps = {packet(5, {1, 1}), packet(6, {1, 1}), packet(23, {1, 1})};
    for (auto &step : fullLegacyScan(2, 300)) {
        steps.push_back(step);
    }
    LegacyScript script(steps);
    LaserScan scan{};
    ASSERT_TRUE(readLegacy(script, scan));
    ASSERT_EQ(scan.ranges.size(), 48u);
    for (float r : scan.ranges) {
        EXPECT_FLOAT_EQ(r, 3.0f);
    }
    EXPECT_EQ(script.left(), 0u);
}

TEST(LegacyScanAssembly, MissingBlockLeavesZerosAndRepeatedBlockOverwrites) {
    auto steps = fullLegacyScan(2, 100);
    steps[3] = packet(7, {700, 700});  // block 3 never arrives; 7 comes early...
    steps[7] = packet(7, {800, 800});  // ...and again, overwriting itself
    LegacyScript script(steps);
    LaserScan scan{};
    ASSERT_TRUE(readLegacy(script, scan));
    EXPECT_EQ(scan.ranges[6], 0.0f);
    EXPECT_EQ(scan.ranges[7], 0.0f);
    EXPECT_FLOAT_EQ(scan.ranges[14], 8.0f);
    EXPECT_FLOAT_EQ(scan.ranges[15], 8.0f);
    EXPECT_FLOAT_EQ(scan.ranges[46], 1.0f);
}

TEST(LegacyScanAssembly, EndsAtFirstLastBlockAfterBlockZero) {
    std::vector<LegacyStep> steps = {packet(0, {100}), packet(23, {200}), packet(0, {300})};
    LegacyScript script(steps);
    LaserScan scan{};
    ASSERT_TRUE(readLegacy(script, scan));
    EXPECT_FLOAT_EQ(scan.ranges[0], 1.0f);
    EXPECT_FLOAT_EQ(scan.ranges[23], 2.0f);
    EXPECT_EQ(script.left(), 1u);
}

// Invalid packets in a row, before block 0 and in the middle of a scan.
struct InvalidRun {
    const char *name;
    int invalid;
    bool midScan;
    bool succeeds;
};

class LegacyInvalidPackets : public ::testing::TestWithParam<InvalidRun> {};

TEST_P(LegacyInvalidPackets, FiveInARowFailFourDoNot) {
    const InvalidRun run = GetParam();
    std::vector<LegacyStep> steps;
    auto scan24 = fullLegacyScan(1);
    size_t next = 0;
    if (run.midScan) {
        for (; next < 10; ++next) {
            steps.push_back(scan24[next]);
        }
    }
    for (int i = 0; i < run.invalid; ++i) {
        steps.push_back(corrupted(static_cast<uint8_t>(next), 1));
    }
    for (; next < 24; ++next) {
        steps.push_back(scan24[next]);
    }
    LegacyScript script(steps);
    LaserScan scan{};
    EXPECT_EQ(readLegacy(script, scan), run.succeeds);
}

INSTANTIATE_TEST_SUITE_P(Runs, LegacyInvalidPackets,
                         ::testing::Values(InvalidRun{"FourBeforeStart", 4, false, true},
                                           InvalidRun{"FiveBeforeStart", 5, false, false},
                                           InvalidRun{"FourMidScan", 4, true, true},
                                           InvalidRun{"FiveMidScan", 5, true, false}),
                         [](const ::testing::TestParamInfo<InvalidRun> &info) {
                             return info.param.name;
                         });

TEST(LegacyScanAssembly, SkippedPacketsBeforeStartRestartTheInvalidCount) {
    // Four invalid, one valid non-zero block, four invalid: never five in a row.
    std::vector<LegacyStep> steps;
    for (int i = 0; i < 4; ++i) {
        steps.push_back(corrupted(0, 1));
    }
    steps.push_back(packet(9, {1}));
    for (int i = 0; i < 4; ++i) {
        steps.push_back(corrupted(0, 1));
    }
    for (auto &step : fullLegacyScan(1)) {
        steps.push_back(step);
    }
    LegacyScript script(steps);
    LaserScan scan{};
    EXPECT_TRUE(readLegacy(script, scan));
}

TEST(LegacyScanAssembly, TimeoutFailsTheRead) {
    auto steps = fullLegacyScan(2);
    steps[12] = timeout();
    LegacyScript script(steps);
    LaserScan scan{};
    EXPECT_FALSE(readLegacy(script, scan));
}

// Blocks whose samples would land beyond the vectors sized from block 0 fail the read.
TEST(LegacyScanAssembly, BlockBeyondTheSizedVectorsFailsTheRead) {
    {
        auto steps = fullLegacyScan(2);
        steps[23] = packet(23, {1, 2, 3});  // 23 * 3 + 3 > 48
        LegacyScript script(steps);
        LaserScan scan{};
        EXPECT_FALSE(readLegacy(script, scan));
    }
    {
        auto steps = fullLegacyScan(0);
        steps[4] = packet(4, {1});  // block 0 had no points: nothing fits
        LegacyScript script(steps);
        LaserScan scan{};
        EXPECT_FALSE(readLegacy(script, scan));
    }
    {
        // A larger count that still fits stays in bounds and is stored where it lands.
        auto steps = fullLegacyScan(2);
        steps[1] = packet(1, {500, 500, 500});
        LegacyScript script(steps);
        LaserScan scan{};
        ASSERT_TRUE(readLegacy(script, scan));
        EXPECT_FLOAT_EQ(scan.ranges[3], 5.0f);  // block 1 with 3 points: 3..5
    }
}

// ---- newer family -------------------------------------------------------------------------

struct TaviStep {
    int result;  // 0 = a block
    uint8_t block;
    bool raw;
    std::vector<uint16_t> ranges;
    std::vector<uint16_t> intensities;
    size_t layers;
};

TaviStep block(uint8_t b, std::vector<uint16_t> ranges, std::vector<uint16_t> intensities,
               bool raw = false) {
    return {0, b, raw, std::move(ranges), std::move(intensities), 1};
}

TaviStep uniform(uint8_t b, size_t m, uint16_t range, uint16_t intensity, bool raw = false) {
    return block(b, std::vector<uint16_t>(m, range), std::vector<uint16_t>(m, intensity), raw);
}

// Decodes like the library: the same block object each time, raw taken from block 0 only.
class TaviScript {
public:
    explicit TaviScript(std::vector<TaviStep> steps) : steps_(steps.begin(), steps.end()) {}

    int operator()(ScanBlock &out) {
        if (steps_.empty()) {
            return 2;  // RESULT_TIMED_OUT
        }
        TaviStep step = steps_.front();
        steps_.pop_front();
        if (step.result != 0) {
            return step.result;
        }
        out.block = step.block;
        if (step.block == 0) {
            out.raw = step.raw;
        }
        out.layers.resize(step.layers);
        if (step.layers > 0) {
            out.layers[0].ranges = step.ranges;
            out.layers[0].intensities = step.intensities;
        }
        return 0;
    }

private:
    std::deque<TaviStep> steps_;
};

bool readTavi(std::vector<TaviStep> steps, LaserScan &scan) {
    TaviScript script(std::move(steps));
    return scan_assembly::assembleTaviScan<ScanBlock>(std::ref(script), scan);
}

std::vector<TaviStep> fullTaviScan(size_t m, uint16_t range = 1000, uint16_t intensity = 7) {
    std::vector<TaviStep> steps;
    for (uint8_t b = 0; b < 8; ++b) {
        steps.push_back(uniform(b, m, range, intensity));
    }
    return steps;
}

TEST(TaviScanAssembly, ConvertsRangesAndIntensities) {
    auto steps = fullTaviScan(3);
    steps[2] = block(2, {1000, 0, 1}, {0x0FF0, 0x00AB, 0x0101});
    LaserScan scan{};
    ASSERT_TRUE(readTavi(steps, scan));
    ASSERT_EQ(scan.ranges.size(), 24u);
    ASSERT_EQ(scan.intensities.size(), 24u);
    EXPECT_FLOAT_EQ(scan.angle_min, -2.3561945f);
    EXPECT_FLOAT_EQ(scan.angle_max, 2.3561945f);
    EXPECT_EQ(scan.range_max, 30.0f);
    EXPECT_FLOAT_EQ(scan.ranges[6], 2.0f);
    EXPECT_EQ(scan.ranges[7], 0.0f);
    EXPECT_FLOAT_EQ(scan.ranges[8], 0.002f);
    EXPECT_EQ(scan.intensities[6], 0xF0);  // not raw: low 8 bits
    EXPECT_EQ(scan.intensities[7], 0xAB);
    EXPECT_EQ(scan.intensities[8], 0x01);
}

// Every 16-bit range comes out as the float nearest to it times 2 mm.
TEST(TaviScanAssembly, EveryRawRangeBecomesTheNearestFloatOfItsMetres) {
    std::vector<TaviStep> steps;
    for (uint8_t b = 0; b < 8; ++b) {
        std::vector<uint16_t> ranges(8192);
        for (size_t i = 0; i < ranges.size(); ++i)
            ranges[i] = static_cast<uint16_t>(b * 8192 + i);
        steps.push_back(block(b, ranges, {}));
    }
    LaserScan scan{};
    ASSERT_TRUE(readTavi(steps, scan));
    ASSERT_EQ(scan.ranges.size(), 65536u);
    for (uint32_t raw = 0; raw < 65536; ++raw) {
        ASSERT_EQ(scan.ranges[raw], static_cast<float>(raw * tavi_sdk::kRangeUnitMetres)) << raw;
    }
}

TEST(TaviScanAssembly, RawFlagOfBlockZeroShiftsIntensities) {
    auto steps = fullTaviScan(2, 500, 0x0FF0);
    steps[0].raw = true;
    steps[4].raw = false;  // only block 0 sets the flag
    LaserScan scan{};
    ASSERT_TRUE(readTavi(steps, scan));
    for (uint8_t v : scan.intensities) {
        EXPECT_EQ(v, 255);
    }
    auto shifted = fullTaviScan(1, 500, 0x1234);
    shifted[0].raw = true;
    ASSERT_TRUE(readTavi(shifted, scan));
    EXPECT_EQ(scan.intensities[0], 0x23);  // 0x1234 >> 4 = 0x123, low 8 bits
}

TEST(TaviScanAssembly, StartsAtBlockZeroMissingLeavesZerosRepeatedOverwrites) {
    std::vector<TaviStep> steps = {uniform(5, 2, 9, 9), uniform(6, 2, 9, 9), uniform(7, 2, 9, 9)};
    auto scan8 = fullTaviScan(2, 1000, 7);
    scan8[3] = uniform(6, 2, 1500, 8);  // block 3 never comes; 6 comes early
    scan8[6] = uniform(6, 2, 2500, 9);  // and again
    steps.insert(steps.end(), scan8.begin(), scan8.end());
    LaserScan scan{};
    ASSERT_TRUE(readTavi(steps, scan));
    ASSERT_EQ(scan.ranges.size(), 16u);
    EXPECT_FLOAT_EQ(scan.ranges[0], 2.0f);
    EXPECT_EQ(scan.ranges[6], 0.0f);
    EXPECT_EQ(scan.intensities[7], 0);
    EXPECT_FLOAT_EQ(scan.ranges[12], 5.0f);
    EXPECT_EQ(scan.intensities[13], 9);
}

// Scanners may send no intensities at all, and a block may come without samples (a null
// layer): the scan then has no intensities, and an empty block leaves its slot at 0 rather
// than repeating the block before it.
TEST(TaviScanAssembly, BlocksWithoutIntensitiesOrSamples) {
    auto none = fullTaviScan(2, 1000, 7);
    for (TaviStep &step : none) {
        step.intensities.clear();
    }
    LaserScan scan{};
    ASSERT_TRUE(readTavi(none, scan));
    EXPECT_EQ(scan.ranges.size(), 16u);
    EXPECT_FLOAT_EQ(scan.ranges[15], 2.0f);
    EXPECT_TRUE(scan.intensities.empty());

    auto holes = fullTaviScan(2, 1000, 7);
    holes[3] = block(3, {}, {});            // null layer: no samples
    holes[5] = block(5, {1500, 1500}, {});  // no intensities in a scan that has them
    ASSERT_TRUE(readTavi(holes, scan));
    ASSERT_EQ(scan.intensities.size(), 16u);
    EXPECT_EQ(scan.ranges[6], 0.0f);
    EXPECT_EQ(scan.ranges[7], 0.0f);
    EXPECT_EQ(scan.intensities[6], 0);
    EXPECT_FLOAT_EQ(scan.ranges[10], 3.0f);
    EXPECT_EQ(scan.intensities[10], 0);
    EXPECT_EQ(scan.intensities[12], 7);
}

// The scan object is reused from scan to scan: nothing of the scan before may show through a
// slot that this scan leaves unwritten, also around a block of another size, which lands
// outside its own slot (block 3 with one sample writes index 3, inside block 1's slot).
TEST(TaviScanAssembly, AReusedScanKeepsNothingOfTheScanBefore) {
    LaserScan scan{};
    ASSERT_TRUE(readTavi(fullTaviScan(2, 1000, 7), scan));
    const std::vector<TaviStep> steps = {
        uniform(0, 2, 500, 9), uniform(1, 2, 500, 9), block(3, {1500}, {4}),
        uniform(4, 2, 500, 9), uniform(5, 2, 500, 9), uniform(7, 2, 500, 9),
    };
    std::vector<TaviStep> withoutIntensities = steps;
    withoutIntensities[4].intensities.clear();  // block 5: ranges only
    ASSERT_TRUE(readTavi(withoutIntensities, scan));
    const std::vector<float> ranges = {1, 1, 1, 3, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1};
    const std::vector<uint8_t> intensities = {9, 9, 9, 4, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 9, 9};
    ASSERT_EQ(scan.ranges.size(), ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_FLOAT_EQ(scan.ranges[i], ranges[i]) << i;
        EXPECT_EQ(scan.intensities[i], intensities[i]) << i;
    }
    // Each block in its own slot, some missing: the missing ones are zero.
    ASSERT_TRUE(readTavi(fullTaviScan(2, 1000, 7), scan));
    ASSERT_TRUE(readTavi({uniform(0, 2, 500, 9), uniform(7, 2, 500, 9)}, scan));
    for (size_t i = 2; i < 14; ++i) {
        EXPECT_EQ(scan.ranges[i], 0.0f) << i;
        EXPECT_EQ(scan.intensities[i], 0) << i;
    }
    EXPECT_FLOAT_EQ(scan.ranges[15], 1.0f);
}

TEST(TaviScanAssembly, ErrorResultFailsTheRead) {
    auto steps = fullTaviScan(2);
    steps[4] = TaviStep{2, 0, false, {}, {}, 0};
    LaserScan scan{};
    EXPECT_FALSE(readTavi(steps, scan));
    EXPECT_FALSE(readTavi({TaviStep{8, 0, false, {}, {}, 0}}, scan));
}

TEST(TaviScanAssembly, BlocksThatDoNotFitFailTheRead) {
    struct Case {
        const char *name;
        size_t at;
        TaviStep step;
    };
    const Case cases[] = {
        {"more values than block 0", 7, uniform(7, 3, 1, 1)},
        {"block number above 7", 3, uniform(8, 2, 1, 1)},
        {"block 255", 1, uniform(255, 2, 1, 1)},
        {"no layers", 2, TaviStep{0, 2, false, {}, {}, 0}},
        {"fewer intensities than ranges", 5, block(5, {1, 1}, {1})},
    };
    for (const Case &c : cases) {
        auto steps = fullTaviScan(2);
        steps[c.at] = c.step;
        LaserScan scan{};
        EXPECT_FALSE(readTavi(steps, scan)) << c.name;
    }
    LaserScan scan{};
    EXPECT_FALSE(readTavi({TaviStep{0, 0, false, {}, {}, 0}}, scan)) << "block 0 without layers";
}

}  // namespace

// ---- stopping the reader ------------------------------------------------------------------

// A scanner that sends valid blocks for ever without completing a scan (block 0 never comes,
// or the last block never comes) must not hold the reader: once keepReading() turns false, the
// read fails before the next block, in both families and in both phases of the read.
TEST(ScanAssemblyStop, EndlessBlocksEndTheReadOnceToldToStop) {
    const struct {
        const char *name;
        bool startWithBlockZero;  // false: block 0 never comes; true: the last block never does
    } cases[] = {{"no block 0", false}, {"no last block", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kReadsBeforeStop = 100;
        {
            int reads = 0;
            const auto trickle = [&](ScanPacket &out, int) {
                const LegacyStep step =
                    packet(reads == 0 && c.startWithBlockZero ? 0 : 3, {100, 100});
                out.assign(step.bytes.data(), step.bytes.size());
                ++reads;
                return 0;
            };
            int asked = 0;
            const auto keepReading = [&] { return ++asked <= kReadsBeforeStop; };
            LaserScan scan{};
            EXPECT_FALSE(scan_assembly::assembleLegacyScan<ScanPacket>(trickle, scan, keepReading));
            EXPECT_EQ(reads, kReadsBeforeStop) << "older family: no packet read after the stop";
        }
        {
            int reads = 0;
            const auto trickle = [&](ScanBlock &out) {
                out.block = reads == 0 && c.startWithBlockZero ? 0 : 3;
                out.layers.resize(1);
                out.layers[0].ranges.assign(4, 500);
                out.layers[0].intensities.assign(4, 9);
                ++reads;
                return 0;
            };
            int asked = 0;
            const auto keepReading = [&] { return ++asked <= kReadsBeforeStop; };
            LaserScan scan{};
            EXPECT_FALSE(scan_assembly::assembleTaviScan<ScanBlock>(trickle, scan, keepReading));
            EXPECT_EQ(reads, kReadsBeforeStop) << "newer family: no block read after the stop";
        }
    }
}

#include "editor/MeterHold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(MeterHold, HoldTimeIsAQuarterSecondOrTwoLongBlocksAndAFrame)
{
    struct Case
    {
        float blockMs, holdMs;
    };
    const Case cases[] = {
        {0.0f, 250.0f},
        {10.6667f, 250.0f},
        {116.0f, 250.0f},
        {8192.0f * 1000.0f / 44100.0f, 2.0f * (8192.0f * 1000.0f / 44100.0f) + 16.666666f},
        {std::numeric_limits<float>::quiet_NaN(), 250.0f},
        {-5.0f, 250.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(meterHoldTimeMs(c.blockMs), c.holdMs) << c.blockMs;
    EXPECT_NEAR(meterHoldTimeMs(8192.0f * 1000.0f / 44100.0f), 388.2, 0.1);
}

TEST(MeterHold, TakingLeavesMinusInfinitySoAPeakIsReportedOnce)
{
    std::atomic<float> hold{-6.0f};
    EXPECT_EQ(takeMeterHold(hold), -6.0f);
    EXPECT_EQ(hold.load(), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(takeMeterHold(hold), -std::numeric_limits<float>::infinity());
}

namespace
{
// One tick of a scripted run: what the audio thread raised since the last
// tick (nothing: minus infinity), the tick's time, what the page is shown.
struct Tick
{
    float taken;
    double atMs;
    float shown;
};

constexpr float none = -std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(MeterHold, ScriptedPeaksShowAtOnceHoldThenDropToTheFloorInOneStep)
{
    const std::vector<Tick> script{
        {none, 33, -100},   // nothing yet: the floor
        {-6, 66, -6},       // a report shows at once
        {none, 99, -6},     // held
        {-20, 132, -20},    // a lower report replaces it: holds show reports, not maxima
        {none, 300, -20},   // 168 ms after the report: still held
    };

    float shown = -100.0f;
    double raisedAt = 0.0;
    for (size_t i = 0; i < script.size(); ++i)
    {
        const auto& t = script[i];
        updateHeldMeter(shown, raisedAt, t.taken, t.atMs, 250.0f, -100.0f);
        EXPECT_EQ(shown, t.shown) << "tick " << i;
    }

    // A NaN is no report. Exactly at the hold time after the last report the
    // meter drops; just before, it stays.
    updateHeldMeter(shown, raisedAt, notANumber, 132.0 + 249.9, 250.0f, -100.0f);
    EXPECT_EQ(shown, -20.0f);
    updateHeldMeter(shown, raisedAt, none, 132.0 + 250.0, 250.0f, -100.0f);
    EXPECT_EQ(shown, -100.0f);
    // And stays at the floor with nothing reported.
    updateHeldMeter(shown, raisedAt, none, 2000.0, 250.0f, -100.0f);
    EXPECT_EQ(shown, -100.0f);
}

TEST(MeterHold, GainReductionFallsToZeroAndLongBlocksHoldLonger)
{
    float shown = 0.0f;
    double raisedAt = 0.0;
    const float hold = meterHoldTimeMs(8192.0f * 1000.0f / 44100.0f);

    updateHeldMeter(shown, raisedAt, 7.5f, 1000.0, hold, 0.0f);
    EXPECT_EQ(shown, 7.5f);
    updateHeldMeter(shown, raisedAt, none, 1000.0 + 300.0, hold, 0.0f);
    EXPECT_EQ(shown, 7.5f) << "a 250 ms hold would have dropped";
    updateHeldMeter(shown, raisedAt, none, 1000.0 + 389.0, hold, 0.0f);
    EXPECT_EQ(shown, 0.0f);
}

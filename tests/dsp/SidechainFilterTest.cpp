/*
 * Tests the side-chain high-pass from two sides: the coefficients it designs and what they do to
 * samples. The coefficients are compared with a long double reference over a table of corners,
 * some of them outside the permitted range. The step function then runs on state held by the test,
 * against a difference equation, a constant input and sines whose gain is measured.
 */
#include "dsp/SidechainFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace dsp_engines;

namespace
{
constexpr long double pi = 3.141592653589793238462643383279502884L;

// Cookbook Butterworth high-pass evaluated in long double at a given corner.
BiquadCoefficientsT<long double> referenceHighPass(long double f, long double fs)
{
    const long double w0 = 2 * pi * f / fs;
    const long double c = std::cos(w0);
    // A Butterworth response has Q = 1 / sqrt(2), so the cookbook term sin(w0) / (2 Q) becomes
    // sin(w0) / sqrt(2).
    const long double alpha = std::sin(w0) / std::sqrt(2.0L);
    const long double a0 = 1 + alpha;
    return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// Steady-state gain of the filter for a sine, measured by running it.
double measuredGain(const BiquadCoefficientsD& k, double freq, double fs)
{
    double z1 = 0, z2 = 0, peakIn = 0, peakOut = 0;
    // Two seconds let the start-up transient die away before peaks are taken over the next half
    // second; at 48 kHz those are samples 96000 to 119999.
    const int settle = (int)(fs * 2), total = settle + (int)(fs / 2);
    for (int i = 0; i < total; ++i)
    {
        const double x = std::sin(2.0 * std::numbers::pi * freq * i / fs);
        const double y = processBiquad(x, z1, z2, k);
        if (i >= settle)
        {
            // The input peak is measured too, not assumed to be 1, because the crests of the sine
            // can fall between samples.
            peakIn = std::max(peakIn, std::abs(x));
            peakOut = std::max(peakOut, std::abs(y));
        }
    }
    return peakOut / peakIn;
}

struct CornerCase
{
    double requestedHz;
    double sampleRate;
    // Corner expected once the request is limited to 10 Hz .. 0.45 * sampleRate: 1000 Hz at a rate
    // of 2000 Hz becomes 900 Hz.
    double designedHz;
};

class SidechainCorner : public testing::TestWithParam<CornerCase>
{
};
} // namespace

TEST_P(SidechainCorner, DesignsAtTheClampedCorner)
{
    const auto p = GetParam();
    const auto ref = referenceHighPass(p.designedHz, p.sampleRate);
    const auto k = designSidechainHighPass(p.requestedHz, p.sampleRate);
    EXPECT_NEAR(k.b0, (double)ref.b0, 1e-13);
    EXPECT_NEAR(k.b1, (double)ref.b1, 1e-13);
    EXPECT_NEAR(k.b2, (double)ref.b2, 1e-13);
    EXPECT_NEAR(k.a1, (double)ref.a1, 1e-13);
    EXPECT_NEAR(k.a2, (double)ref.a2, 1e-13);

    // The float design is the double design rounded once.
    const auto kf = designSidechainHighPass((float)p.requestedHz, p.sampleRate);
    // 9.99 changes when narrowed to float and NaN is unequal to itself, so neither row gets the
    // exact comparison.
    if ((double)(float)p.requestedHz == p.requestedHz)
    {
        EXPECT_EQ(kf.b0, (float)k.b0);
        EXPECT_EQ(kf.b1, (float)k.b1);
        EXPECT_EQ(kf.b2, (float)k.b2);
        EXPECT_EQ(kf.a1, (float)k.a1);
        EXPECT_EQ(kf.a2, (float)k.a2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corners, SidechainCorner,
    testing::Values(CornerCase{60.0, 48000.0, 60.0}, CornerCase{10.0, 48000.0, 10.0},
                    CornerCase{10.5, 48000.0, 10.5}, CornerCase{9.99, 48000.0, 10.0},
                    CornerCase{0.0, 48000.0, 10.0}, CornerCase{-50.0, 44100.0, 10.0},
                    CornerCase{1000.0, 2000.0, 900.0}, CornerCase{21600.0, 48000.0, 21600.0},
                    CornerCase{30000.0, 48000.0, 21600.0}, CornerCase{1000.0, 96000.0, 1000.0},
                    CornerCase{std::numeric_limits<double>::quiet_NaN(), 48000.0, 10.0}));

TEST(SidechainFilter, NonPositiveSampleRateGivesIdentity)
{
    // NaN fails every ordered comparison, so a guard written as fs <= 0 would let it through.
    for (double fs : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()})
    {
        const auto k = designSidechainHighPass(60.0f, fs);
        EXPECT_EQ(k.b0, 1.0f);
        EXPECT_EQ(k.b1, 0.0f);
        EXPECT_EQ(k.b2, 0.0f);
        EXPECT_EQ(k.a1, 0.0f);
        EXPECT_EQ(k.a2, 0.0f);
    }
}

TEST(SidechainFilter, IdentityPassesInputAndKeepsStateAtZero)
{
    const auto k = BiquadCoefficients::identity();
    float z1 = 0.0f, z2 = 0.0f;
    for (float x : {0.5f, -1.0f, 3.25f, 1e-20f, -0.125f})
    {
        EXPECT_EQ(processBiquad(x, z1, z2, k), x);
        EXPECT_EQ(z1, 0.0f);
        EXPECT_EQ(z2, 0.0f);
    }
}

TEST(SidechainFilter, StepMatchesDirectFormDifferenceEquation)
{
    const auto k = designSidechainHighPass(120.0, 44100.0);
    double z1 = 0, z2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 2000; ++i)
    {
        // The extra impulse every 97 samples keeps exciting transients on top of the two smooth
        // partials.
        const double x = std::sin(i * 0.37) + 0.3 * std::cos(i * 0.011) + (i % 97 == 0 ? 1.0 : 0.0);
        const double expected = k.b0 * x + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        const double y = processBiquad(x, z1, z2, k);
        ASSERT_NEAR(y, expected, 1e-12) << "sample " << i;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // Feeding back the expected value instead of y keeps the reference recursion independent
        // of the filter's own rounding.
        y1 = expected;
    }
}

TEST(SidechainFilter, DcSettlesToZero)
{
    const auto kd = designSidechainHighPass(60.0, 48000.0);
    // The output variable starts at 1, so it can only pass if the loop brings it down.
    double z1d = 0.0, z2d = 0.0, yd = 1.0;
    for (int i = 0; i < 48000; ++i)
        yd = processBiquad(0.8, z1d, z2d, kd);
    EXPECT_NEAR(yd, 0.0, 1e-12);

    // In single precision the rounded coefficients leave a residue far below -80 dB.
    const auto k = designSidechainHighPass(60.0f, 48000.0);
    float z1 = 0.0f, z2 = 0.0f, y = 1.0f;
    for (int i = 0; i < 48000; ++i)
        y = processBiquad(0.8f, z1, z2, k);
    // The limit is the 0.8 input times 1e-4, which is -80 dB relative to that input.
    EXPECT_NEAR(y, 0.0f, 0.8e-4f);
}

TEST(SidechainFilter, CornerIsThreeDecibelsDownAndHighFrequenciesPass)
{
    for (double corner : {60.0, 500.0, 1000.0})
    {
        const auto k = designSidechainHighPass(corner, 48000.0);
        // The gain at the corner is 1 / sqrt(2), and 20 log10 of that is -3.0103 dB.
        EXPECT_NEAR(20.0 * std::log10(measuredGain(k, corner, 48000.0)), -3.0103, 0.02) << corner;
        EXPECT_NEAR(measuredGain(k, 12000.0, 48000.0), 1.0, 0.01) << corner;
        // Two octaves below a Butterworth second-order corner: about -24 dB.
        EXPECT_NEAR(20.0 * std::log10(measuredGain(k, corner / 4.0, 48000.0)), -24.1, 0.2) << corner;
    }
}

TEST(SidechainFilter, RunTimeRootAgreesWithDecimalConstant)
{
    const auto a = designSidechainHighPass(80.0, 48000.0, SqrtTwo::decimalConstant);
    const auto b = designSidechainHighPass(80.0, 48000.0, SqrtTwo::computed);
    EXPECT_NEAR(a.a2, b.a2, 1e-15);
    EXPECT_NEAR(a.b0, b.b0, 1e-15);
}

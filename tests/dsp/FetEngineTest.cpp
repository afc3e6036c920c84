/*
 * Checks FetEngine against FetReference, a sample-by-sample model of a feedback compressor, and
 * then checks single behaviours against closed-form numbers. The path is input dial, optional
 * detector filter, stereo link, gain computer, output dial, mix and trim. The detector level is
 * judged after the reduction already in force, so each attack step is an implicit equation, which
 * the model and the engine's fetGainComputer solve directly. Reduction, filter memory and smoothed
 * dials persist between calls; the smoothed dials must be reset after the settings are loaded, or
 * they glide from their old values.
 */
#include "dsp/FetEngine.h"
#include "dsp/EngineSettings.h"

#include "support/unit/AllocationCounter.h"

#include "support/unit/AudioBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using namespace dsp_engines;

namespace
{
// Lets a table entry state just the fields that differ from the defaults. The lambdas must be free
// of captures to convert to the function pointer.
FetSettings with(void (*edit)(FetSettings&))
{
    FetSettings s;
    edit(s);
    return s;
}

// Reduction wanted for a level d dB over the threshold, where d is measured after the reduction.
// That is why the slope is R - 1: at 4:1, 3 dB of reduction for each dB left over. Both pieces
// meet at d = w with equal value and slope: for R = 4 and w = 1 each gives 1.5 dB.
double staticCurve(double d, double ratioMinusOne, double w)
{
    if (d <= 0.0)
        return 0.0;
    if (d < w)
        return ratioMinusOne * d * d / (2.0 * w);
    return ratioMinusOne * (d - w / 2.0);
}

// The model written out plainly, sample by sample: the release applied in
// the dB domain each sample, powers and logarithms as written.
struct FetReference
{
    FetSettings p;
    double fs = 48000.0;
    // The filter memory is float and the reductions are double. The rounding of the detector path
    // counts, because the feedback magnifies small differences there.
    float z1[2]{}, z2[2]{};
    double g[2]{};
    float smIn = 0, smOut = 0, reading = 0;

    // Flat at -80 dB up to 0.2, then a steep run of 63 dB up to dial 1, then one dB per unit. Dial
    // 0.6 gives 0.4 * 63 / 0.8 - 80 = -48.5 dB; dial 18 gives 0 dB.
    static float inDialDb(float d)
    {
        return d <= 0.2f ? -80.0f : (d < 1.0f ? (d - 0.2f) * 63.0f / 0.8f - 80.0f : d - 18.0f);
    }
    static float outDialDb(float d)
    {
        // Same shape with 0 dB at dial 24. The steep part spans 57 dB, so that it arrives at -23
        // dB, where the straight part begins.
        return d <= 0.2f ? -80.0f : (d < 1.0f ? (d - 0.2f) * 57.0f / 0.8f - 80.0f : d - 24.0f);
    }

    // Call it after p is set and before the first process; otherwise the smoothed dials start at 0
    // dB and glide. Reductions and filter memory are not touched.
    void reset()
    {
        smIn = inDialDb(std::clamp(p.inputDial, 0.0f, 48.0f));
        smOut = outDialDb(std::clamp(p.outputDial, 0.0f, 48.0f));
    }

    void process(float* left, float* right, int n)
    {
        // The last two entries share ratio 20 and differ in threshold and knee width.
        const double ratios[] = {4, 8, 12, 20, 20}, thresholds[] = {-20, -21, -22, -23.5, -26},
                     knees[] = {1, 1, 1, 1, 4};
        const int idx = std::clamp(p.ratioIndex, 0, 4);
        // The table thresholds hold at 16 dB of headroom; each further dB raises the threshold by
        // one. At 4:1, headroom 28 puts it at 28 - 20 - 16 = -8 dB.
        const double R = ratios[idx], W = knees[idx], T = p.headroomDb + thresholds[idx] - 16.0;
        const double a = std::clamp((double)p.attackDial, 1.0, 7.0);
        // The attack time runs from 0.8 ms at dial 1 to 0.02 ms at dial 7. The division by R
        // cancels the loop's own speed-up: a step closes R l / (R l + 1) of the distance, which
        // equals 1 - exp(-1 / (time * fs)) for any ratio.
        const double l = (std::exp(1.0 / (0.0008 * std::pow(0.025, (a - 1) / 6) * fs)) - 1) / R;
        const double r = std::clamp((double)p.releaseDial, 1.0, 7.0);
        // Release time constant of 1.1 s at dial 1, falling geometrically to 0.05 s at dial 7; m
        // is the decay per sample.
        const double m = std::exp(-1.0 / (1.1 * std::pow(1.0 / 22.0, (r - 1) / 6) * fs));
        const double k = 20.0 / std::log(10.0) * (1 - 1 / R);
        const float c5 = (float)(1 - std::exp(-1 / (0.005 * fs)));
        const float inTarget = inDialDb(std::clamp(p.inputDial, 0.0f, 48.0f));
        const float outTarget = outDialDb(std::clamp(p.outputDial, 0.0f, 48.0f));
        const float trimGain = std::pow(10.0f, 0.05f * p.outputTrimDb);
        const float mix = std::clamp(p.mixPercent * 0.01f, 0.0f, 1.0f);
        const float link = std::clamp(p.stereoLinkPercent * 0.01f, 0.0f, 1.0f);

        const bool filterOn = p.sidechainEnabled || p.sidechainHpHz > 10.0f;
        double f = p.sidechainHpHz;
        // The upper limit keeps the cutoff below half the sample rate: 1000 Hz at a rate of 2000
        // becomes 900.
        f = f > 0.45 * fs ? 0.45 * fs : (f < 10.0 ? 10.0 : f);
        const double w0 = 2.0 * std::numbers::pi * f / fs, cw = std::cos(w0),
                     alpha = std::sin(w0) / std::sqrt(2.0);
        // The coefficients are worked out in double and rounded once to float.
        const float b0 = (float)((1 + cw) / 2 / (1 + alpha)), b1 = (float)(-(1 + cw) / (1 + alpha)), b2 = b0;
        const float a1 = (float)(-2 * cw / (1 + alpha)), a2 = (float)((1 - alpha) / (1 + alpha));

        const int channels = right != nullptr ? 2 : 1;
        for (int i = 0; i < n; ++i)
        {
            // Both dials move before they are used, once per sample and not once per channel, so
            // left and right get the same gain.
            smIn += (inTarget - smIn) * c5;
            smOut += (outTarget - smOut) * c5;
            // The input gain feeds the detector, and the gain computer's feedback
            // turns a one-ulp difference in it into 1e-4 dB of reduction: take it
            // from the engine's own conversion, checked on its own above.
            const float inGain = fetDecibelsToGain(smIn), outGain = std::pow(10.0f, 0.05f * smOut);
            float x[2] = {left[i], channels == 2 ? right[i] : left[i]};
            float v[2], det[2];
            for (int c = 0; c < channels; ++c)
            {
                // v is the driven signal that gets compressed; x stays as it came in and feeds the
                // dry side of the mix.
                v[c] = x[c] * inGain;
                float y = v[c];
                if (filterOn)
                {
                    y = b0 * v[c] + z1[c];
                    // Uses z2 before the next line replaces it; swapping the two lines would
                    // change the filter.
                    z1[c] = b1 * v[c] - a1 * y + z2[c];
                    z2[c] = b2 * v[c] - a2 * y;
                }
                det[c] = std::abs(y);
            }
            // Linking works on linear magnitudes here, not on dB: 0.5 and 0.1 at 40 % link become
            // 0.5 and 0.26.
            if (channels == 2)
            {
                const float mx = std::max(det[0], det[1]);
                for (float& d : det)
                    d += (mx - d) * link;
            }
            for (int c = 0; c < channels; ++c)
            {
                // One release step. For a large reduction the exponential vanishes and g falls by
                // the fixed amount k / (time * fs) per sample; for a small one the formula tends
                // to g * m, a plain exponential decay. At g = 0 the logarithm is of 1, so 0 stays
                // 0.
                const double gRel = g[c] + k * std::log(m + (1 - m) * std::exp(-g[c] / k));
                // The floor of 1e-12 turns silence into -240 dB instead of minus infinity. The
                // result is the level above the threshold before any reduction.
                const double over = 20.0 * std::log10(std::max(1e-12, (double)std::abs(det[c]))) - T;
                const double h = staticCurve(over - gRel, R - 1, W);
                double next = gRel;
                // Attack happens only if the curve asks for more than what is left after the
                // release step; otherwise the released value stands.
                if (gRel < h)
                {
                    // Solves g' = gRel + l * ((R - 1) * (over - g' - W / 2) - g') for g', which
                    // assumes that the reduced level ends up above the knee.
                    next = ((over - W / 2) * (R - 1) * l + gRel) / (R * l + 1);
                    // If the straight-line answer lands inside the knee, that assumption was wrong
                    // and the quadratic piece must be solved instead.
                    if (over - next < W)
                    {
                        // With y = over - g', the step becomes l * (R - 1) / (2 * W) * y^2 + (1 +
                        // l) * y = A. The root is written with the sum in the denominator, so no
                        // two nearly equal numbers are subtracted when the square term is small.
                        const double A = (1 + l) * over - gRel;
                        next =
                            over -
                            2 * A / (std::sqrt((1 + l) * (1 + l) + 4 * (R - 1) * l * A / (2 * W)) + (1 + l));
                    }
                }
                // Caps the reduction at 60 dB and never lets an attack step end below the released
                // value. Since g never exceeds 60, gRel cannot either.
                next = next > 60 ? 60 : std::max(gRel, next);
                g[c] = next;
                // Uses the reduction just computed, so the gain reacts within the same sample.
                const float G = std::pow(10.0f, -0.05f * (float)next);
                (c == 0 ? left : right)[i] = (G * v[c] * outGain * mix + (1 - mix) * x[c]) * trimGain;
            }
        }
        reading = (float)(channels == 2 ? std::max(g[0], g[1]) : g[0]);
    }
};

std::vector<float> burstSignal(int n, double fs, int channel)
{
    const float levelsDb[] = {-40.0f, -3.0f, -20.0f, 0.0f, -30.0f, -9.0f, -14.0f};
    // Burst length follows the sample rate, about 41 ms: 1968 samples at 48 kHz and 82 at 2000 Hz.
    // Channel 1's bursts are 113 samples longer, so the level changes drift apart.
    const int burst = (int)(0.041 * fs) + channel * 113;
    juce::Random random(91 + channel);
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; ++i)
    {
        const float amp = std::pow(10.0f, levelsDb[(i / burst + channel * 2) % 7] / 20.0f);
        const double t = i / fs;
        // The three weights add up to 1, so a burst never exceeds its level. The tones are set in
        // Hz and hold their pitch at other rates.
        x[(size_t)i] = amp * (float)(0.6 * std::sin(2 * std::numbers::pi * (150.0 + 90 * channel) * t) +
                                     0.25 * std::sin(2 * std::numbers::pi * 3100.0 * t) +
                                     0.15 * (random.nextDouble() * 2 - 1));
    }
    return x;
}

juce::AudioBuffer<float> constantBuffer(int channels, int n, float value)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, n);
    return b;
}

// Filled by position, so a mono case has to spell out the sample rate before the channel count.
struct ModelCase
{
    const char* name;
    FetSettings settings;
    double sampleRate = 48000.0;
    int channels = 2;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries no state; it exists to give TEST_P its parameter type.
class FetModel : public testing::TestWithParam<ModelCase>
{
};
} // namespace

TEST(FetFunctions, DialCurves)
{
    struct Row
    {
        float dial, inputDb, outputDb;
    } rows[] = {
        {-1.0f, -80.0f, -80.0f}, {0.0f, -80.0f, -80.0f}, {0.2f, -80.0f, -80.0f},
        {0.6f, -48.5f, -51.5f},  {1.0f, -17.0f, -23.0f}, {18.0f, 0.0f, -6.0f},
        {24.0f, 6.0f, 0.0f},     {30.0f, 12.0f, 6.0f},   {48.0f, 30.0f, 24.0f},
    };
    // Rows at -1, 0 and 0.2 cover the flat end, 0.6 the steep part, and 1.0 the joint with the
    // straight part.
    for (const auto& r : rows)
    {
        EXPECT_NEAR(fetInputDialToDb(r.dial), r.inputDb, 1e-4f) << r.dial;
        EXPECT_NEAR(fetOutputDialToDb(r.dial), r.outputDb, 1e-4f) << r.dial;
    }
    // Continuous where the steep start meets the straight part.
    EXPECT_NEAR(fetInputDialToDb(0.99999f), fetInputDialToDb(1.0f), 1e-3f);
    EXPECT_NEAR(fetOutputDialToDb(0.99999f), fetOutputDialToDb(1.0f), 1e-3f);
}

TEST(FetFunctions, DecibelConversions)
{
    EXPECT_NEAR(fetGainToDecibels(0.1), -20.0, 1e-12);
    EXPECT_NEAR(fetGainToDecibels(-0.1), -20.0, 1e-12);
    // Magnitudes under 1e-12 are held at that floor, which is -240 dB, so 0 and 1e-13 read the
    // same.
    EXPECT_NEAR(fetGainToDecibels(0.0), -240.0, 1e-9);
    EXPECT_NEAR(fetGainToDecibels(1e-13), -240.0, 1e-9);
    EXPECT_NEAR(fetDecibelsToGain(-20.0f), 0.1f, 1e-7f);
    EXPECT_NEAR(fetDecibelsToGain(6.0206f), 2.0f, 1e-5f);
    EXPECT_GT(fetDecibelsToGain(-300.0f), -1.0f); // no floor, no NaN
}

TEST(FetFunctions, GainComputerSolvesTheImplicitStep)
{
    // Every result must satisfy g' = gRel + l (h(x - g') - g'), unless it is
    // held at gRel (release or a step that would lower it) or capped at 60 dB.
    int attacks = 0, knees = 0, caps = 0;
    // The grid crosses curve slopes, knee widths, attack factors from slow to very fast and
    // starting reductions with levels from below the threshold to far past the cap.
    for (double rm1 : {3.0, 7.0, 11.0, 19.0})
        for (double w : {1.0, 4.0})
            for (double l : {0.003, 0.2, 1.8, 40.0})
                for (double gRel : {0.0, 0.4, 5.0, 30.0})
                    for (double x = -10.0; x <= 90.0; x += 0.37)
                    {
                        const double g = fetGainComputer(x, gRel, rm1, l, w);
                        ASSERT_GE(g, gRel);
                        ASSERT_LE(g, 60.0);
                        // The held case is decided by the same test the model uses, and the result
                        // must then equal gRel exactly, with no rounding from a solver.
                        if (gRel >= staticCurve(x - gRel, rm1, w))
                        {
                            ASSERT_EQ(g, gRel) << x;
                            continue;
                        }
                        if (g == 60.0)
                        {
                            // The uncapped solution lies above 60: the residual there is still negative.
                            ASSERT_LT(60.0 - gRel - l * (staticCurve(x - 60.0, rm1, w) - 60.0), 0.0);
                            ++caps;
                            continue;
                        }
                        const double residual = g - gRel - l * (staticCurve(x - g, rm1, w) - g);
                        // The error of g is multiplied by l inside the residual, so the tolerance
                        // grows with l * x: for l = 40 and x = 90 it is 3.6e-6.
                        ASSERT_NEAR(residual, 0.0, 1e-9 * std::max(1.0, l * x))
                            << x << " " << gRel << " " << l;
                        ++attacks;
                        // Counts solutions that land inside the knee, where the quadratic branch
                        // is used.
                        knees += x - g < w ? 1 : 0;
                    }
    // The sweep would also pass if a region were never reached; these minimum counts show that
    // plain attacks, knee solutions and the cap all occurred.
    EXPECT_GT(attacks, 1000);
    EXPECT_GT(knees, 50);
    EXPECT_GT(caps, 50);
}

TEST_P(FetModel, MatchesSampleBySampleModel)
{
    const auto& c = GetParam();
    // 0.6 seconds at any rate: 28800 samples at 48 kHz, 1200 at 2000 Hz.
    const int n = (int)(c.sampleRate * 0.6);
    std::vector<std::vector<float>> input;
    for (int ch = 0; ch < c.channels; ++ch)
        input.push_back(burstSignal(n, c.sampleRate, ch));

    FetEngine engine;
    loadSettings(engine, c.settings);
    // Prepared after the settings are loaded, so that the smoothed dials begin at the case's own
    // values, as the reference's do after reset.
    engine.prepare({c.sampleRate, 512, (juce::uint32)c.channels});
    FetReference ref;
    ref.p = c.settings;
    ref.fs = c.sampleRate;
    ref.reset();

    auto actual = makeBuffer(input), expected = makeBuffer(input);
    float maxReading = 0.0f;
    // Engine and model get the same pieces, since the readings are compared at the end of each
    // call and both must then stand at the same sample.
    inUnevenCalls(n,
                  [&](int start, int count)
                  {
                      juce::AudioBuffer<float> view(actual.getArrayOfWritePointers(), c.channels, start,
                                                    count);
                      engine.process(view);
                      ref.process(expected.getWritePointer(0) + start,
                                  c.channels == 2 ? expected.getWritePointer(1) + start : nullptr, count);
                      ASSERT_NEAR(engine.getGainReductionDb(), ref.reading, 1e-4f) << "at " << start;
                      maxReading = std::max(maxReading, ref.reading);
                  });

    // The tolerance is absolute up to full scale and relative above it, because high dial settings
    // push samples well past 1.
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(actual.getSample(ch, i), expected.getSample(ch, i),
                        2e-5f * std::max(1.0f, std::abs(expected.getSample(ch, i))))
                << "channel " << ch << " sample " << i;
    // Comparing the state as well catches a drift that the output tolerance would hide.
    for (int ch = 0; ch < c.channels; ++ch)
        EXPECT_NEAR(engine.channelGainReductionDb[ch], ref.g[ch], 1e-5);
    EXPECT_NEAR(engine.smoothedInputDb, ref.smIn, 1e-5f);
    EXPECT_NEAR(engine.smoothedOutputDb, ref.smOut, 1e-5f);
    // With the input dial in its steep part the level never reaches the threshold, so no
    // compression can be demanded. Elsewhere this guards against a case in which both sides do
    // nothing.
    if (c.settings.inputDial > 1.0f)
    {
        EXPECT_GT(maxReading, 1.0f);
    }
}

// "filterOff" and "filter10_5" sit on either side of the 10 Hz switch, and "filterForced" runs at
// the 10 Hz minimum through the flag. "filterAtLowRate" asks for 1000 Hz at a rate of 2000, which
// hits the 0.45 limit. "steepDials" puts both dials below 1, where the curve is steep.
INSTANTIATE_TEST_SUITE_P(
    Settings, FetModel,
    testing::Values(
        ModelCase{"defaults", {}}, ModelCase{"ratio8", with([](FetSettings& s) { s.ratioIndex = 1; })},
        ModelCase{"ratio12", with([](FetSettings& s) { s.ratioIndex = 2; })},
        ModelCase{"ratio20", with([](FetSettings& s) { s.ratioIndex = 3; })},
        ModelCase{"all", with([](FetSettings& s) { s.ratioIndex = 4, s.inputDial = 24.0f; })},
        ModelCase{"fastest", with([](FetSettings& s) { s.attackDial = 7.0f, s.releaseDial = 7.0f; })},
        ModelCase{"slowest", with([](FetSettings& s) { s.attackDial = 1.0f, s.releaseDial = 1.0f; })},
        ModelCase{"headroom4", with([](FetSettings& s) { s.headroomDb = 4.0f; })},
        ModelCase{"headroom28", with([](FetSettings& s) { s.headroomDb = 28.0f, s.inputDial = 40.0f; })},
        ModelCase{"filterOff", with([](FetSettings& s) { s.sidechainHpHz = 10.0f; })},
        ModelCase{"filter10_5", with([](FetSettings& s) { s.sidechainHpHz = 10.5f; })},
        ModelCase{"filterForced",
                  with([](FetSettings& s) { s.sidechainHpHz = 0.0f, s.sidechainEnabled = true; })},
        ModelCase{"filterAtLowRate",
                  with([](FetSettings& s) { s.sidechainHpHz = 1000.0f, s.inputDial = 40.0f; }), 2000.0},
        ModelCase{"link0", with([](FetSettings& s) { s.stereoLinkPercent = 0.0f; })},
        ModelCase{"link40", with([](FetSettings& s) { s.stereoLinkPercent = 40.0f; })},
        ModelCase{"mix30Trim", with([](FetSettings& s) { s.mixPercent = 30.0f, s.outputTrimDb = -4.5f; })},
        ModelCase{"steepDials", with([](FetSettings& s) { s.inputDial = 0.6f, s.outputDial = 0.9f; })},
        ModelCase{"loudDials", with([](FetSettings& s) { s.inputDial = 48.0f, s.outputDial = 2.0f; })},
        ModelCase{"mono", with([](FetSettings& s) { s.inputDial = 26.0f; }), 48000.0, 1},
        ModelCase{"monoUnfiltered44k", with([](FetSettings& s) { s.sidechainHpHz = 0.0f, s.ratioIndex = 4; }),
                  44100.0, 1},
        ModelCase{"rate96k", with([](FetSettings& s) { s.attackDial = 6.0f; }), 96000.0}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(FetEngine, FirstAttackStepClosesItsShareOfTheDistance)
{
    // Steady level above the knee: one step from 0 closes R l / (R l + 1) of
    // the way to (R - 1)(x - W/2) / R; about 65 % at attack 7, 4:1, 48 kHz.
    FetEngine engine;
    engine.attackDial = 7.0f;
    engine.sidechainHpHz = 0.0f;
    engine.prepare({48000.0, 512, 1});
    // One sample is enough: starting from 0, the state after it is exactly one attack step.
    auto b = constantBuffer(1, 1, 0.5f);
    engine.process(b);

    // 0.5 is -6.02 dB, which is 13.98 dB over the -20 dB threshold. The full distance is 3 * 13.48
    // / 4 = 10.11 dB, and 64.7 % of that is 6.54 dB.
    const double x = 20.0 * std::log10(0.5) + 20.0;
    const double l = (std::exp(1.0 / (0.00002 * 48000.0)) - 1.0) / 4.0;
    const double share = 4.0 * l / (4.0 * l + 1.0);
    EXPECT_NEAR(share, 0.65, 0.01);
    EXPECT_NEAR(engine.channelGainReductionDb[0], share * 3.0 * (x - 0.5) / 4.0, 1e-9);
}

TEST(FetEngine, ReductionIsCappedAt60Db)
{
    FetEngine engine;
    engine.inputDial = 48.0f;
    engine.headroomDb = 4.0f;
    engine.ratioIndex = 3;
    engine.sidechainHpHz = 0.0f;
    engine.prepare({48000.0, 512, 2});
    // A sample value of 10 is +20 dB and dial 48 adds 30. The threshold is 4 - 23.5 - 16 = -35.5
    // dB, so the level lies 85.5 dB over it and 20:1 would ask for 95 % of 85 dB, about 81 dB,
    // well past the cap.
    auto b = constantBuffer(2, 4800, 10.0f);
    engine.process(b);
    // Exact, because the cap assigns 60 rather than approaching it.
    EXPECT_EQ(engine.getGainReductionDb(), 60.0f);
    EXPECT_EQ(engine.channelGainReductionDb[1], 60.0);
}

TEST(FetEngine, AllSettingStartsLowerWithAWiderKnee)
{
    // A level 1 dB under the 20:1 threshold: 20:1 does nothing, "All" (2.5 dB
    // lower threshold, 4 dB knee) settles inside its knee.
    auto settle = [](int index)
    {
        FetEngine engine;
        engine.ratioIndex = index;
        engine.sidechainHpHz = 0.0f;
        engine.prepare({48000.0, 512, 1});
        // The input dial is at its default of 0 dB, so the detector sees -24.5 dB as it stands.
        // One second leaves time to settle.
        auto b = constantBuffer(1, 48000, std::pow(10.0f, (-23.5f - 1.0f) / 20.0f));
        engine.process(b);
        return engine.channelGainReductionDb[0];
    };
    EXPECT_EQ(settle(3), 0.0);
    const double all = settle(4);
    // Over 1.5 dB in a 4 dB knee: the static curve asks 19 x 1.5^2 / 8 at most.
    EXPECT_GT(all, 0.05);
    // The bound ignores the feedback and comes to 5.34 dB. With it, g = 19 * (1.5 - g)^2 / 8
    // balances at about 0.89 dB.
    EXPECT_LT(all, 19.0 * 1.5 * 1.5 / 8.0);
}

TEST(FetEngine, HeadroomMovesTheThreshold)
{
    // 12 dB more headroom with 12 dB more input gain detects the same over.
    auto reading = [](float headroom, float inputDial)
    {
        FetEngine engine;
        engine.headroomDb = headroom;
        engine.inputDial = inputDial;
        auto b = makeBuffer({burstSignal(24000, 48000.0, 0), burstSignal(24000, 48000.0, 1)});
        runInUnevenCalls(engine, b);
        return engine.getGainReductionDb();
    };
    // Dial 18 is 0 dB. The pairs below move headroom and gain together by 12 dB, and all three
    // dials lie at or above 1, where one unit is one dB.
    const float reference = reading(16.0f, 18.0f);
    ASSERT_GT(reference, 3.0f);
    EXPECT_NEAR(reading(28.0f, 30.0f), reference, 2e-3f);
    EXPECT_NEAR(reading(4.0f, 6.0f), reference, 2e-3f);
    // More headroom without more gain raises the threshold by 12 dB, so the reduction must drop
    // clearly.
    EXPECT_LT(reading(28.0f, 18.0f), reference - 3.0f);
}

TEST(FetEngine, DialsAtUnityLeaveTheWetPathUnchanged)
{
    FetEngine engine;
    engine.outputDial = 24.0f; // input 18 and output 24: 0 dB each
    engine.prepare({48000.0, 512, 2});
    // -40 dB is far below the threshold, so any change in level must come from the dials.
    const auto input = constantBuffer(2, 2048, 0.01f);
    auto b = input;
    engine.process(b);
    EXPECT_EQ(engine.getGainReductionDb(), 0.0f);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR(b.getSample(0, i), 0.01f, 1e-8f);

    // The default output dial adds 6 dB.
    FetEngine louder;
    auto c = input;
    louder.process(c);
    // Dial 30 on the output is +6 dB: 0.01 becomes about 0.01995.
    EXPECT_NEAR(c.getSample(1, 2000), 0.01f * std::pow(10.0f, 0.3f), 1e-7f);
}

TEST(FetEngine, ClosedInputDialSilencesTheWetPath)
{
    FetEngine engine;
    engine.inputDial = 0.2f;
    engine.prepare({48000.0, 512, 2});
    auto b = constantBuffer(2, 4096, 1.0f);
    engine.process(b);
    EXPECT_EQ(engine.getGainReductionDb(), 0.0f);
    // The closed dial is -80 dB, not zero, and the default output dial adds 6: full scale comes
    // out at -74 dB, about 0.0002.
    EXPECT_NEAR(b.getSample(0, 4000), std::pow(10.0f, -74.0f / 20.0f), 1e-6f);
}

TEST(FetEngine, OutOfRangeDialsActAsTheNearestEnd)
{
    // Each pair holds a setting outside its range, or at a switch point, and the value it must be
    // equivalent to. In the last pair both cutoffs leave the filter off, since it starts above 10
    // Hz.
    struct Pair
    {
        FetSettings a, b;
    } pairs[] = {
        {with([](FetSettings& s) { s.attackDial = 0.0f; }),
         with([](FetSettings& s) { s.attackDial = 1.0f; })},
        {with([](FetSettings& s) { s.attackDial = 9.0f; }),
         with([](FetSettings& s) { s.attackDial = 7.0f; })},
        {with([](FetSettings& s) { s.releaseDial = -2.0f; }),
         with([](FetSettings& s) { s.releaseDial = 1.0f; })},
        {with([](FetSettings& s) { s.releaseDial = 12.0f; }),
         with([](FetSettings& s) { s.releaseDial = 7.0f; })},
        {with([](FetSettings& s) { s.ratioIndex = -1; }), with([](FetSettings& s) { s.ratioIndex = 0; })},
        {with([](FetSettings& s) { s.ratioIndex = 9; }), with([](FetSettings& s) { s.ratioIndex = 4; })},
        {with([](FetSettings& s) { s.inputDial = 60.0f; }),
         with([](FetSettings& s) { s.inputDial = 48.0f; })},
        {with([](FetSettings& s) { s.outputDial = -5.0f; }),
         with([](FetSettings& s) { s.outputDial = 0.0f; })},
        {with([](FetSettings& s) { s.mixPercent = 150.0f; }),
         with([](FetSettings& s) { s.mixPercent = 100.0f; })},
        {with([](FetSettings& s) { s.stereoLinkPercent = -20.0f; }),
         with([](FetSettings& s) { s.stereoLinkPercent = 0.0f; })},
        {with([](FetSettings& s) { s.sidechainHpHz = 10.0f; }),
         with([](FetSettings& s) { s.sidechainHpHz = 0.0f; })},
    };
    const auto input = makeBuffer({burstSignal(20000, 48000.0, 0), burstSignal(20000, 48000.0, 1)});
    for (const auto& p : pairs)
    {
        FetEngine ea, eb;
        loadSettings(ea, p.a);
        loadSettings(eb, p.b);
        // Puts the smoothed dials on their clamped targets. The outputs must then match bit for
        // bit, not just closely.
        ea.reset();
        eb.reset();
        auto ba = input, bb = input;
        runInUnevenCalls(ea, ba);
        runInUnevenCalls(eb, bb);
        EXPECT_TRUE(identical(ba, bb));
    }
}

TEST(FetEngine, ReleaseRateAndTail)
{
    // A large reduction falls at about k / Tr dB per second; near 0 dB it
    // decays exponentially with Tr. Release dial 4 and 4:1 at 48 kHz.
    const double k = 20.0 / std::log(10.0) * 0.75;
    const double tr = 1.1 * std::pow(1.0 / 22.0, 0.5);
    FetEngine engine;
    engine.prepare({48000.0, 512, 1});
    // Set after prepare, so that a state reset there cannot wipe it. Silence then leaves the
    // release step alone at work.
    engine.channelGainReductionDb[0] = 50.0;
    auto silence = constantBuffer(1, 4800, 0.0f);
    engine.process(silence);
    // k is 6.51 and tr 0.2345 s, so the fall is 27.8 dB per second, or 2.78 dB over these 0.1 s.
    EXPECT_NEAR(50.0 - engine.channelGainReductionDb[0], k / tr * 0.1, 0.002 * k / tr);

    engine.channelGainReductionDb[0] = 0.01;
    // One time constant, 11257 samples, after which 0.01 should have dropped to 0.01 / e, about
    // 0.00368.
    auto tail = constantBuffer(1, (int)std::round(tr * 48000.0), 0.0f);
    engine.process(tail);
    EXPECT_NEAR(engine.channelGainReductionDb[0], 0.01 * std::exp(-1.0), 0.01 * 0.002);
}

TEST(FetEngine, LinkedChannelsShareTheReduction)
{
    FetEngine engine;
    auto b = makeBuffer({burstSignal(24000, 48000.0, 0), std::vector<float>(24000, 0.0f)});
    runInUnevenCalls(engine, b);
    EXPECT_GT(engine.channelGainReductionDb[0], 1.0);
    // Exact equality is possible because full link lifts the silent channel's 0 to precisely the
    // louder magnitude, so both gain computers get the same input.
    EXPECT_EQ(engine.channelGainReductionDb[0], engine.channelGainReductionDb[1]);
}

TEST(FetEngine, UnlinkedChannelsCompressOnTheirOwn)
{
    const auto l = burstSignal(30000, 48000.0, 0), r = burstSignal(30000, 48000.0, 1);
    FetEngine stereo, monoL, monoR;
    stereo.stereoLinkPercent = 0.0f;
    auto bs = makeBuffer({l, r}), bl = makeBuffer({l}), br = makeBuffer({r});
    runInUnevenCalls(stereo, bs);
    runInUnevenCalls(monoL, bl);
    runInUnevenCalls(monoR, br);
    for (int i = 0; i < 30000; ++i)
    {
        // Bit-for-bit equality with two mono engines shows that no state or level leaks across
        // when the link is 0.
        ASSERT_EQ(bs.getSample(0, i), bl.getSample(0, i)) << i;
        ASSERT_EQ(bs.getSample(1, i), br.getSample(0, i)) << i;
    }
    EXPECT_NE(stereo.channelGainReductionDb[0], stereo.channelGainReductionDb[1]);
    // The mono reading is the first channel's double state narrowed to float, and the second
    // channel's state stays at its starting value.
    EXPECT_EQ(monoL.getGainReductionDb(), (float)monoL.channelGainReductionDb[0]);
    EXPECT_EQ(monoL.channelGainReductionDb[1], 0.0);
}

TEST(FetEngine, MixZeroLeavesInputTimesTrim)
{
    FetEngine engine;
    engine.mixPercent = 0.0f;
    engine.outputTrimDb = 5.0f;
    const auto input = makeBuffer({burstSignal(20000, 48000.0, 0), burstSignal(20000, 48000.0, 1)});
    auto b = input;
    runInUnevenCalls(engine, b);
    const float trim = fetDecibelsToGain(5.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(b.getSample(ch, i), input.getSample(ch, i) * trim);
    // The detector works on regardless of the mix.
    EXPECT_GT(engine.getGainReductionDb(), 0.0f);
}

TEST(FetEngine, DialMovesGlideOverFiveMilliseconds)
{
    FetEngine engine;
    engine.prepare({48000.0, 512, 2});
    // The default dials, 18 and 30, correspond to 0 and +6 dB, and the smoothed values must
    // already be there before the first call.
    EXPECT_EQ(engine.smoothedInputDb, 0.0f);
    EXPECT_EQ(engine.smoothedOutputDb, 6.0f);
    engine.inputDial = 30.0f;
    engine.outputDial = 24.0f;
    // 240 samples are one 5 ms time constant, so each dial covers 63 % of its way: the input
    // reaches 7.59 of 12 dB and the output falls from 6 to 2.21 dB. The dials move even when the
    // signal is silent.
    auto b = constantBuffer(2, 240, 0.0f);
    engine.process(b);
    EXPECT_NEAR(engine.smoothedInputDb, 12.0 * (1.0 - std::exp(-1.0)), 1e-3);
    EXPECT_NEAR(engine.smoothedOutputDb, 6.0 * std::exp(-1.0), 1e-3);
    // Reset jumps straight to the dial values.
    engine.reset();
    EXPECT_EQ(engine.smoothedInputDb, 12.0f);
    EXPECT_EQ(engine.smoothedOutputDb, 0.0f);
}

TEST(FetEngine, FarTooLowSampleRateStaysFinite)
{
    // The attack factor's exponential would overflow below about 70 Hz.
    FetEngine engine;
    engine.attackDial = 7.0f;
    engine.inputDial = 40.0f;
    engine.sidechainHpHz = 0.0f;
    // At 10 Hz the exponent is 1 / (0.00002 * 10) = 5000, while a double overflows a little above
    // 709.
    engine.prepare({10.0, 16, 2});
    auto b = constantBuffer(2, 64, 0.7f);
    engine.process(b);
    EXPECT_TRUE(std::isfinite(engine.getGainReductionDb()));
    // A finite but useless 0 would pass the check above. With a huge attack factor, the step
    // should land near the end value (R - 1)(x - W/2) / R, about 29 dB for this level.
    EXPECT_GT(engine.getGainReductionDb(), 10.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(std::isfinite(b.getSample(0, i)));
}

TEST(FetEngine, PrepareAndEmptyBuffers)
{
    FetEngine engine;
    for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        engine.prepare({rate, 512, 2});
        EXPECT_EQ(engine.sampleRate, 48000.0);
    }
    engine.prepare({88200.0, 512, 2});
    EXPECT_EQ(engine.sampleRate, 88200.0);

    // Builds up a reduction first, so the comparison after the empty calls has a state to lose.
    auto loud = constantBuffer(1, 2000, 0.9f);
    engine.process(loud);
    const double g = engine.channelGainReductionDb[0];
    const float in = engine.smoothedInputDb;
    juce::AudioBuffer<float> none(0, 64), empty(2, 0);
    engine.process(none);
    engine.process(empty);
    EXPECT_EQ(engine.channelGainReductionDb[0], g);
    EXPECT_EQ(engine.smoothedInputDb, in);

    // The engine handles at most two channels, and the third must come out bit for bit as it went
    // in.
    auto wide = constantBuffer(3, 128, 0.9f);
    engine.process(wide);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(wide.getSample(2, i), 0.9f);
}

/*
 * Tests the VCA compressor against a plain reference model and against properties it must keep.
 * The model and the engine process the same bursts in the same uneven calls, and their audio, gain
 * reduction reading and internal state are then compared within small tolerances. Further tests
 * cover the conversion, knee, threshold shift and colour functions on their own, and engine
 * behaviour at switch points such as automatic release, filter on or off, mono and channel link.
 * Where a test calls prepare itself, it writes the settings first.
 */
#include "dsp/VcaEngine.h"
#include "dsp/EngineSettings.h"

#include "support/unit/AllocationCounter.h"

#include "support/unit/AudioBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace dsp_engines;

namespace
{
// The model written out plainly, sample by sample, in the precision it is
// specified in (single, the colour in double), with powf / log10f.
struct VcaReference
{
    VcaSettings p;
    double fs = 48000.0;
    // Filter, mean square and envelope state carries over from one process call to the next, so
    // splitting a signal into blocks must not change the result.
    float z1[2]{}, z2[2]{}, ms[2]{}, fast[2]{}, slow[2]{};
    float reading = 0.0f;

    static float dbToGain(float x) { return x > -140.0f ? std::pow(10.0f, 0.05f * x) : 0.0f; }
    // The floor joins the curve without a step, since 20 log10(1e-7) is exactly -140.
    static float gainToDb(float x) { return x > 1e-7f ? 20.0f * std::log10(x) : -140.0f; }
    static float knee(float level, float threshold, float ratio)
    {
        const float over = level - threshold;
        // The knee is 4 dB wide. The quadratic part starts at 0 for over = -2 and reaches s * 16 *
        // 0.125 = 2 s at over = 2, where the straight line s * over takes on the same value.
        if (over <= -2.0f)
            return 0.0f;
        // Ratios below 1 are treated as 1, which gives slope 0 and so no reduction instead of
        // expansion.
        const float s = 1.0f - 1.0f / std::max(1.0f, ratio);
        if (over >= 2.0f)
            return s * over;
        return s * (over + 2.0f) * (over + 2.0f) * 0.125f;
    }

    void process(float* left, float* right, int n)
    {
        const int channels = right != nullptr ? 2 : 1;
        const float fsF = (float)fs;
        const float trimGain = dbToGain(p.outputTrimDb), makeupGain = dbToGain(p.makeupDb);
        // Makeup gain acts on the wet part alone, while the output trim scales the finished mix of
        // wet and dry.
        const float wet = p.mixPercent * 0.01f, dry = 1.0f - wet, link = p.stereoLinkPercent * 0.01f;

        // The comparison is strict, so a corner of exactly 10 Hz leaves the filter off unless
        // sidechainEnabled forces it on.
        const bool filterOn = p.sidechainEnabled || p.sidechainHpHz > 10.0f;
        double f = p.sidechainHpHz;
        f = f > 0.45 * fs ? 0.45 * fs : (f < 10.0 ? 10.0 : f);
        const double w0 = 2.0 * std::numbers::pi * f / fs, cw = std::cos(w0),
                     alpha = std::sin(w0) / 1.414213562373095;
        // Coefficients are worked out in double and rounded to float once, at the end, so the
        // single precision recursion below starts from the closest values.
        const float b0 = (float)((1 + cw) / 2 / (1 + alpha)), b1 = (float)(-(1 + cw) / (1 + alpha)), b2 = b0;
        const float a1 = (float)(-2 * cw / (1 + alpha)), a2 = (float)((1 - alpha) / (1 + alpha));

        const float r = p.ratio;
        // Low ratios raise the threshold and high ratios lower it. Ratio 1 gives 1.5 * 1.5 = +2.25
        // dB, 2.5 to 8 give 0, 14 gives -1.5 * 6 / 12 = -0.75 dB, and from 20 upwards it stays at
        // -1.5 dB.
        const float shift =
            r <= 2.5f ? 1.5f * (2.5f - r) : (r >= 8.0f ? -1.5f * std::min(1.0f, (r - 8.0f) / 12.0f) : 0.0f);
        const float te = p.thresholdDb + shift;

        // One-pole smoothing with a 10 ms time constant: at 48 kHz that is 480 samples, so each
        // sample moves the mean square by about 0.2 % of the difference.
        const float rmsCoef = 1.0f - std::exp(-1.0f / (0.01f * fsF));
        // The attack floor of 0.01 ms also catches zero and negative settings, which would
        // otherwise break the exponent below.
        const float ta = std::max(0.01f, p.attackMs) * 0.001f;
        const float attackCoef = 1.0f - std::exp(-1.0f / (ta * fsF));
        // From 1200 ms upwards the release setting only selects automatic mode; its value no
        // longer enters any time constant.
        const bool autoRelease = p.releaseMs >= 1200.0f;
        // In automatic mode the slow envelope attacks 14.5 times more slowly, so a short peak
        // hardly charges it: a 10 ms attack becomes 145 ms.
        const float slowAttackCoef = autoRelease ? 1.0f - std::exp(-1.0f / (14.5f * ta * fsF)) : attackCoef;
        // Automatic mode uses fixed releases of 80 ms and 1.2 s. In manual mode both envelopes
        // share one release, at least 1 ms long.
        const float fastT = autoRelease ? 0.08f : std::max(0.001f, p.releaseMs * 0.001f);
        const float slowT = autoRelease ? 1.2f : fastT;
        const float fastRel = 1.0f - std::exp(-1.0f / (fsF * fastT));
        const float slowRel = 1.0f - std::exp(-1.0f / (fsF * slowT));

        float grL = 0, grR = 0;
        for (int i = 0; i < n; ++i)
        {
            // In mono the second detector is fed the same sample, because the mean squares of both
            // indexes are compared with the engine at the end.
            const float xL = left[i], xR = channels == 2 ? right[i] : xL;
            float d[2] = {xL, xR};
            if (filterOn)
            {
                for (int c = 0; c < channels; ++c)
                {
                    const float x = c == 0 ? xL : xR;
                    // Transposed direct form II. The new z1 needs the old z2, so z1 has to be
                    // updated first.
                    const float y = b0 * x + z1[c];
                    z1[c] = b1 * x - a1 * y + z2[c];
                    z2[c] = b2 * x - a2 * y;
                    d[c] = y;
                }
                if (channels == 1)
                    d[1] = d[0];
            }
            for (int c = 0; c < 2; ++c)
                ms[c] += (d[c] * d[c] - ms[c]) * rmsCoef;
            // Limiting the mean square to 1e-12 before the root keeps a channel's own level at
            // -120 dB or above, even in silence.
            float lev[2] = {gainToDb(std::sqrt(std::max(ms[0], 1e-12f))),
                            gainToDb(std::sqrt(std::max(ms[1], 1e-12f)))};
            if (channels == 2 && link > 0.0f)
            {
                // The common level comes from the average power of both channels, not from the
                // average of their decibels. Here the floor of 1e-12 applies after the root, so
                // silence reads -140 dB.
                const float lk = gainToDb(std::max(std::sqrt((ms[0] + ms[1]) * 0.5f), 1e-12f));
                for (float& l : lev)
                    l += (lk - l) * link;
            }
            float gr[2];
            // Mono skips index 1, so the second channel's envelopes stay at their initial zero.
            for (int c = 0; c < channels; ++c)
            {
                const float g = knee(lev[c], te, r);
                // The envelopes hold decibels of reduction, so a rising value means more
                // compression and uses the attack coefficient.
                fast[c] += (g - fast[c]) * (g > fast[c] ? attackCoef : fastRel);
                if (autoRelease)
                    slow[c] += (g - slow[c]) * (g > slow[c] ? slowAttackCoef : slowRel);
                else
                    slow[c] = fast[c];
                // The larger envelope wins: the fast one governs right after a peak, and the slow
                // one holds the reduction once it has charged. In manual mode the two are equal.
                gr[c] = std::max(fast[c], slow[c]);
            }
            grL = gr[0];
            grR = channels == 2 ? gr[1] : grL;
            const float in[2] = {xL, xR};
            const float grs[2] = {grL, grR};
            for (int c = 0; c < channels; ++c)
            {
                // The gain is applied to the unfiltered input; the high-passed signal in d only
                // drives the detector.
                const double u = dbToGain(-grs[c]) * in[c];
                // The colour amount rises linearly from 0.057 at no reduction to 0.065 at 10 dB
                // and stays there beyond that.
                const double amount = 0.057 + 0.008 * std::clamp((double)grs[c] / 10.0, 0.0, 1.0);
                const float s = (float)(u / std::sqrt(1.0 + amount * u * u));
                (c == 0 ? left : right)[i] = (s * makeupGain * wet + in[c] * dry) * trimGain;
            }
        }
        // The reading is the larger channel reduction at the last sample of this call, not the
        // maximum over the block.
        reading = std::max(grR, grL);
    }
};

// Bursts of two partials and noise at levels from -40 to 0 dBFS; the second
// channel has other levels and partials so that the link matters.
std::vector<float> burstSignal(int n, double fs, int channel)
{
    const float levelsDb[] = {-40.0f, -3.0f, -20.0f, 0.0f, -30.0f, -9.0f, -14.0f};
    // Bursts last about 1776 samples at 48 kHz. The second channel's are 97 samples longer, so the
    // level changes of the two channels drift apart.
    const int burst = (int)(0.037 * fs) + channel * 97;
    // A fixed seed per channel makes the noise the same on every run, which tests comparing two
    // engines on this signal rely on.
    juce::Random random(77 + channel);
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; ++i)
    {
        // The offset of 3 starts channel 1 at 0 dB while channel 0 starts at -40 dB.
        const float amp = std::pow(10.0f, levelsDb[(i / burst + channel * 3) % 7] / 20.0f);
        const double t = i / fs;
        // The three weights add up to 1, so the peak of a burst cannot exceed amp.
        x[(size_t)i] = amp * (float)(0.6 * std::sin(2 * std::numbers::pi * (180.0 + 70 * channel) * t) +
                                     0.25 * std::sin(2 * std::numbers::pi * 2500.0 * t) +
                                     0.15 * (random.nextDouble() * 2 - 1));
    }
    return x;
}

struct ModelCase
{
    // Also used as the test name suffix, for which GoogleTest accepts only letters, digits and
    // underscores and needs each name to be unique.
    const char* name;
    VcaSettings settings;
    double sampleRate = 48000.0;
    int channels = 2;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class VcaModel : public testing::TestWithParam<ModelCase>
{
};
} // namespace

TEST(VcaFunctions, KneeCentredOnThreshold)
{
    // slope 0.75 at 4:1; the knee spans threshold -2 .. +2 dB.
    struct Row
    {
        // Expected values are written as slope times a knee term. At level -19 the overshoot is 1
        // dB, so the term is (1 + 2)^2 * 0.125 = 9 * 0.125.
        float level, threshold, ratio, expected;
    } rows[] = {
        {-22.0f, -20.0f, 4.0f, 0.0f},
        {-25.0f, -20.0f, 4.0f, 0.0f},
        {-18.0f, -20.0f, 4.0f, 2.0f * 0.75f},
        {-20.0f, -20.0f, 4.0f, 0.75f * 0.5f},
        {-10.0f, -20.0f, 4.0f, 10.0f * 0.75f},
        {-19.0f, -20.0f, 4.0f, 0.75f * 9.0f * 0.125f},
        {-21.0f, -20.0f, 2.0f, 0.5f * 0.125f},
        {0.0f, -20.0f, 1.0f, 0.0f},
        {0.0f, -20.0f, 0.5f, 0.0f},
        {-10.0f, -20.0f, 20.0f, 10.0f * 0.95f},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(vcaKneeGain(r.level, r.threshold, r.ratio), r.expected, 1e-5f)
            << r.level << " " << r.threshold << " " << r.ratio;
}

TEST(VcaFunctions, ThresholdShiftsWithRatio)
{
    // The rows cover both bends at 2.5 and 8, the flat stretch between them, and the limit reached
    // at ratio 20.
    const std::pair<float, float> rows[] = {{1.0f, 2.25f}, {2.0f, 0.75f},   {2.5f, 0.0f},   {4.0f, 0.0f},
                                            {8.0f, 0.0f},  {14.0f, -0.75f}, {20.0f, -1.5f}, {30.0f, -1.5f}};
    for (auto [ratio, shift] : rows)
        EXPECT_NEAR(vcaThresholdShiftDb(ratio), shift, 1e-6f) << ratio;
}

TEST(VcaFunctions, DecibelConversionsAndFloors)
{
    // Exactly -140 dB already counts as silence and gives a true zero, while a value just above it
    // must still give a positive gain.
    EXPECT_EQ(vcaDecibelsToGain(-140.0f), 0.0f);
    EXPECT_GT(vcaDecibelsToGain(-139.9f), 0.0f);
    EXPECT_FLOAT_EQ(vcaDecibelsToGain(0.0f), 1.0f);
    EXPECT_NEAR(vcaDecibelsToGain(-20.0f), 0.1f, 1e-7f);
    EXPECT_NEAR(vcaDecibelsToGain(6.0206f), 2.0f, 1e-5f);

    EXPECT_EQ(vcaGainToDecibels(1e-7f), -140.0f);
    EXPECT_EQ(vcaGainToDecibels(0.0f), -140.0f);
    EXPECT_NEAR(vcaGainToDecibels(1.1e-7f), 20.0f * std::log10(1.1e-7f), 1e-4f);
    EXPECT_NEAR(vcaGainToDecibels(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(vcaGainToDecibels(0.5f), -6.0206f, 1e-4f);
}

TEST(VcaFunctions, ColourGrowsWithReduction)
{
    EXPECT_FLOAT_EQ(vcaSaturate(1.0f, 0.0f), (float)(1.0 / std::sqrt(1.057)));
    EXPECT_FLOAT_EQ(vcaSaturate(1.0f, 5.0f), (float)(1.0 / std::sqrt(1.061)));
    EXPECT_FLOAT_EQ(vcaSaturate(1.0f, 10.0f), (float)(1.0 / std::sqrt(1.065)));
    // Checks two things at once: 40 dB is held to the 10 dB amount, and a negative sample keeps
    // its sign.
    EXPECT_FLOAT_EQ(vcaSaturate(-1.0f, 40.0f), (float)(-1.0 / std::sqrt(1.065)));
    // A negative reduction is held to 0, so the smallest amount, 0.057, applies.
    EXPECT_FLOAT_EQ(vcaSaturate(0.5f, -3.0f), (float)(0.5 / std::sqrt(1.0 + 0.057 * 0.25)));
    EXPECT_EQ(vcaSaturate(0.0f, 12.0f), 0.0f);
    // About -0.24 dB for a full-scale sample without reduction.
    EXPECT_NEAR(20.0 * std::log10(vcaSaturate(1.0f, 0.0f)), -0.2408, 1e-3);
}

TEST_P(VcaModel, MatchesSampleBySampleModel)
{
    const auto& c = GetParam();
    const int n = (int)(c.sampleRate * 0.6);
    std::vector<std::vector<float>> input;
    for (int ch = 0; ch < c.channels; ++ch)
        input.push_back(burstSignal(n, c.sampleRate, ch));

    VcaEngine engine;
    // Settings go in before prepare, so whatever prepare derives from them matches the case.
    loadSettings(engine, c.settings);
    engine.prepare({c.sampleRate, 512, (juce::uint32)c.channels});
    VcaReference ref;
    ref.p = c.settings;
    ref.fs = c.sampleRate;

    auto actual = makeBuffer(input);
    auto expected = makeBuffer(input);
    float maxReading = 0.0f;
    inUnevenCalls(n,
                  [&](int start, int count)
                  {
                      // The view refers to a section of the full buffer without copying, so the
                      // engine writes its output straight into actual.
                      juce::AudioBuffer<float> view(actual.getArrayOfWritePointers(), c.channels, start,
                                                    count);
                      engine.process(view);
                      ref.process(expected.getWritePointer(0) + start,
                                  c.channels == 2 ? expected.getWritePointer(1) + start : nullptr, count);
                      // The reading is compared after every call, because it only describes the
                      // end of the latest block.
                      ASSERT_NEAR(engine.getGainReductionDb(), ref.reading, 2e-4f) << "at " << start;
                      maxReading = std::max(maxReading, ref.reading);
                  });

    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(actual.getSample(ch, i), expected.getSample(ch, i), 2e-5f)
                << "channel " << ch << " sample " << i;

    // Both indexes are compared even for mono, which also checks that the unused envelopes stay at
    // zero and that the second mean square follows the first.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR(engine.meanSquare[ch], ref.ms[ch], 1e-5f * std::max(1.0f, ref.ms[ch]));
        EXPECT_NEAR(engine.fastEnvelopeDb[ch], ref.fast[ch], 2e-4f);
        EXPECT_NEAR(engine.slowEnvelopeDb[ch], ref.slow[ch], 2e-4f);
        EXPECT_NEAR(engine.filterZ1[ch], ref.z1[ch], 1e-5f);
    }
    // Every case is set up so that the signal really compresses, except ratio 1.
    if (c.settings.ratio > 1.0f)
    {
        EXPECT_GT(maxReading, 1.0f);
    }
}

namespace
{
// Starts from the default settings and changes only what the edit touches. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture anything.
VcaSettings with(void (*edit)(VcaSettings&))
{
    VcaSettings s;
    edit(s);
    return s;
}
} // namespace

// Several cases sit on either side of a switch: release 1199.9 and 1200 ms, corner 10 and 10.5 Hz.
// filterAtLowRate asks for 1000 Hz at a rate of 2000 Hz and so runs into the upper corner limit of
// 900 Hz.
INSTANTIATE_TEST_SUITE_P(
    Settings, VcaModel,
    testing::Values(
        ModelCase{"defaults", {}},
        ModelCase{"hardRatio", with([](VcaSettings& s) { s.ratio = 20.0f, s.thresholdDb = -30.0f; })},
        ModelCase{"ratio14", with([](VcaSettings& s) { s.ratio = 14.0f, s.attackMs = 0.5f; })},
        ModelCase{"ratio1", with([](VcaSettings& s) { s.ratio = 1.0f; })},
        ModelCase{"gentle", with([](VcaSettings& s) { s.ratio = 1.5f, s.thresholdDb = -40.0f; })},
        ModelCase{"autoRelease1200", with([](VcaSettings& s) { s.releaseMs = 1200.0f; })},
        ModelCase{"autoRelease2000", with([](VcaSettings& s) { s.releaseMs = 2000.0f, s.attackMs = 1.0f; })},
        ModelCase{"release1199", with([](VcaSettings& s) { s.releaseMs = 1199.9f; })},
        ModelCase{"fastest", with([](VcaSettings& s) { s.attackMs = 0.0f, s.releaseMs = 0.5f; })},
        ModelCase{"filterOff", with([](VcaSettings& s) { s.sidechainHpHz = 10.0f; })},
        ModelCase{"filter10_5", with([](VcaSettings& s) { s.sidechainHpHz = 10.5f; })},
        ModelCase{"filterForced",
                  with([](VcaSettings& s) { s.sidechainHpHz = 0.0f, s.sidechainEnabled = true; })},
        ModelCase{"filterHigh", with([](VcaSettings& s) { s.sidechainHpHz = 1000.0f; })},
        ModelCase{"filterAtLowRate",
                  with([](VcaSettings& s) { s.sidechainHpHz = 1000.0f, s.thresholdDb = -50.0f; }), 2000.0},
        ModelCase{"link0", with([](VcaSettings& s) { s.stereoLinkPercent = 0.0f; })},
        ModelCase{"link35", with([](VcaSettings& s) { s.stereoLinkPercent = 35.0f; })},
        ModelCase{"mix40Makeup", with([](VcaSettings& s) { s.mixPercent = 40.0f, s.makeupDb = 6.0f; })},
        ModelCase{"trim", with([](VcaSettings& s) { s.outputTrimDb = -7.5f, s.makeupDb = -3.0f; })},
        ModelCase{"mono", {}, 48000.0, 1},
        ModelCase{"monoAutoUnfiltered",
                  with([](VcaSettings& s) { s.releaseMs = 1500.0f, s.sidechainHpHz = 0.0f; }), 44100.0, 1},
        ModelCase{"rate96k", with([](VcaSettings& s) { s.thresholdDb = -40.0f, s.releaseMs = 1300.0f; }),
                  96000.0}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(VcaEngine, SteadySineSettlesOnTheKnee)
{
    // A 1 kHz sine of amplitude 0.5 has an RMS level of 20 log10(0.5 / sqrt 2).
    VcaEngine engine;
    engine.thresholdDb = -30.0f;
    engine.ratio = 4.0f;
    engine.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> b(2, 48000);
    for (int i = 0; i < 48000; ++i)
        b.setSample(0, i, 0.5f * (float)std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0)),
            b.setSample(1, i, b.getSample(0, i));
    engine.process(b);
    const double level = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    // The level is about -9.03 dB, 20.97 dB over the threshold and far above the knee. Ratio 4 has
    // no threshold shift, so the expected reduction is 0.75 * 20.97, or about 15.7 dB. The
    // tolerance leaves room for detector ripple.
    EXPECT_NEAR(engine.getGainReductionDb(), 0.75 * (level + 30.0), 0.15);
}

TEST(VcaEngine, RatioOneNeverReduces)
{
    VcaEngine engine;
    engine.ratio = 1.0f;
    engine.thresholdDb = -60.0f;
    engine.makeupDb = 3.0f;
    engine.prepare({48000.0, 512, 2});
    juce::AudioBuffer<float> b(2, 4096);
    // Even samples are -1, which is why sample 4000 is checked against the colour of -1 below.
    for (int i = 0; i < 4096; ++i)
        b.setSample(0, i, i % 2 ? 1.0f : -1.0f), b.setSample(1, i, 0.5f);
    engine.process(b);
    EXPECT_EQ(engine.getGainReductionDb(), 0.0f);
    // Only colour and makeup act.
    EXPECT_NEAR(b.getSample(0, 4000), vcaSaturate(-1.0f, 0.0f) * vcaDecibelsToGain(3.0f), 1e-6f);
    EXPECT_NEAR(b.getSample(1, 4000), vcaSaturate(0.5f, 0.0f) * vcaDecibelsToGain(3.0f), 1e-6f);
}

TEST(VcaEngine, AutomaticReleaseHoldsSustainedReductionOnly)
{
    // After a short peak the reduction falls back with the fast envelope; after
    // a sustained passage the slow envelope holds it up.
    auto reductionAfter = [](int burstSamples, float releaseMs)
    {
        VcaEngine engine;
        engine.thresholdDb = -40.0f;
        engine.releaseMs = releaseMs;
        // The burst is a constant value, which the high-pass would remove from the detector, so
        // the corner is set low enough to switch the filter off.
        engine.sidechainHpHz = 0.0f;
        engine.prepare({48000.0, 512, 1});
        juce::AudioBuffer<float> b(1, burstSamples + 48000);
        b.clear();
        for (int i = 0; i < burstSamples; ++i)
            b.setSample(0, i, 0.5f);
        engine.process(b); // a second after the burst
        return engine.getGainReductionDb();
    };
    // 240 samples are 5 ms, too short to charge the slow envelope. 144000 samples are 3 s, enough
    // to fill it.
    const float shortAuto = reductionAfter(240, 2000.0f);
    const float longAuto = reductionAfter(144000, 2000.0f);
    const float longManual = reductionAfter(144000, 80.0f);
    EXPECT_LT(shortAuto, 0.25f * longAuto);
    EXPECT_GT(longAuto, 10.0f);
    // A second is more than twelve time constants of an 80 ms release, so hardly any reduction is
    // left.
    EXPECT_LT(longManual, 0.01f);
}

TEST(VcaEngine, ReleaseSwitchPoint)
{
    auto envelopesAfterBurst = [](float releaseMs)
    {
        VcaEngine engine;
        engine.thresholdDb = -40.0f;
        engine.releaseMs = releaseMs;
        engine.prepare({48000.0, 512, 1});
        juce::AudioBuffer<float> b(1, 9600);
        // The burst fills the first half and silence the second, so the envelopes are read while
        // they are releasing and the release times show.
        for (int i = 0; i < 9600; ++i)
            b.setSample(0, i, i < 4800 ? 0.5f * (float)std::sin(i * 0.1) : 0.0f);
        engine.process(b);
        return std::pair{engine.fastEnvelopeDb[0], engine.slowEnvelopeDb[0]};
    };
    const auto manual = envelopesAfterBurst(1199.9f);
    // Manual mode copies the fast envelope into the slow one, so exact equality is expected here.
    EXPECT_EQ(manual.first, manual.second);
    const auto at1200 = envelopesAfterBurst(1200.0f);
    const auto at2000 = envelopesAfterBurst(2000.0f);
    EXPECT_NE(at1200.first, at1200.second);
    // Both settings select the same fixed automatic times, so the envelopes must agree exactly.
    EXPECT_EQ(at1200, at2000);
}

TEST(VcaEngine, TimeFloorsAndFilterSwitch)
{
    // Each pair must process identically: attack below 0.01 ms, release below
    // 1 ms, and a corner of exactly 10 Hz against no filter at all.
    struct Pair
    {
        VcaSettings a, b;
    } pairs[] = {
        {with([](VcaSettings& s) { s.attackMs = 0.0f; }), with([](VcaSettings& s) { s.attackMs = 0.01f; })},
        {with([](VcaSettings& s) { s.attackMs = -5.0f; }), with([](VcaSettings& s) { s.attackMs = 0.01f; })},
        {with([](VcaSettings& s) { s.releaseMs = 0.25f; }), with([](VcaSettings& s) { s.releaseMs = 1.0f; })},
        {with([](VcaSettings& s) { s.sidechainHpHz = 10.0f; }),
         with([](VcaSettings& s) { s.sidechainHpHz = 0.0f; })},
        {with([](VcaSettings& s) { s.sidechainHpHz = 0.0f, s.sidechainEnabled = true; }),
         with([](VcaSettings& s) { s.sidechainHpHz = 10.0f, s.sidechainEnabled = true; })},
    };
    const auto input = makeBuffer({burstSignal(20000, 48000.0, 0), burstSignal(20000, 48000.0, 1)});
    for (const auto& p : pairs)
    {
        VcaEngine ea, eb;
        loadSettings(ea, p.a);
        loadSettings(eb, p.b);
        auto ba = input, bb = input;
        runInUnevenCalls(ea, ba);
        runInUnevenCalls(eb, bb);
        // Comparing bytes demands identical output, because both settings of a pair should lead to
        // the same coefficients.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(0, std::memcmp(ba.getReadPointer(ch), bb.getReadPointer(ch), sizeof(float) * 20000));
    }

    // Unfiltered detectors leave the filter state alone; a never-written
    // engine keeps its 60 Hz corner and filters.
    VcaEngine off, untouched;
    off.sidechainHpHz = 10.0f;
    auto b1 = input, b2 = input;
    runInUnevenCalls(off, b1);
    runInUnevenCalls(untouched, b2);
    EXPECT_EQ(off.filterZ1[0], 0.0f);
    EXPECT_EQ(off.filterZ2[1], 0.0f);
    EXPECT_NE(untouched.filterZ1[0], 0.0f);
    EXPECT_NE(untouched.filterZ1[1], 0.0f);
}

TEST(VcaEngine, MonoReadsAndWritesOnlyChannelZero)
{
    const auto x = burstSignal(24000, 48000.0, 0);
    VcaEngine linkedEngine, unlinkedEngine;
    unlinkedEngine.stereoLinkPercent = 0.0f;
    // Both engines get their own copy of the signal, since processing overwrites the buffer.
    auto linked = makeBuffer({x}), unlinked = makeBuffer({x});
    runInUnevenCalls(linkedEngine, linked);
    runInUnevenCalls(unlinkedEngine, unlinked);
    // The link has no effect on one channel.
    EXPECT_EQ(0, std::memcmp(linked.getReadPointer(0), unlinked.getReadPointer(0), sizeof(float) * 24000));
    // The reading is channel 0's reduction; the second channel's envelopes stay.
    EXPECT_EQ(linkedEngine.getGainReductionDb(),
              std::max(linkedEngine.fastEnvelopeDb[0], linkedEngine.slowEnvelopeDb[0]));
    // Zero here shows that the second channel's envelope was never advanced.
    EXPECT_EQ(linkedEngine.fastEnvelopeDb[1], 0.0f);
    EXPECT_GT(linkedEngine.getGainReductionDb(), 0.0f);
}

TEST(VcaEngine, UnlinkedChannelsCompressOnTheirOwn)
{
    // At 0 % link each channel of a stereo engine behaves like a mono engine.
    const auto l = burstSignal(30000, 48000.0, 0), r = burstSignal(30000, 48000.0, 1);
    VcaEngine stereo, monoL, monoR;
    stereo.stereoLinkPercent = 0.0f;
    auto bs = makeBuffer({l, r}), bl = makeBuffer({l}), br = makeBuffer({r});
    runInUnevenCalls(stereo, bs);
    runInUnevenCalls(monoL, bl);
    runInUnevenCalls(monoR, br);
    for (int i = 0; i < 30000; ++i)
    {
        ASSERT_EQ(bs.getSample(0, i), bl.getSample(0, i)) << i;
        ASSERT_EQ(bs.getSample(1, i), br.getSample(0, i)) << i;
    }
    // Confirms that the two channels were reduced by different amounts; otherwise the exact
    // matches above would say little about independence.
    EXPECT_NE(stereo.fastEnvelopeDb[0], stereo.fastEnvelopeDb[1]);
}

TEST(VcaEngine, FullLinkReducesBothChannelsAlike)
{
    VcaEngine engine;
    engine.thresholdDb = -30.0f;
    auto b = makeBuffer({burstSignal(24000, 48000.0, 0), std::vector<float>(24000, 0.0f)});
    // The second channel peaks at -60 dB, far below the -30 dB threshold, so it would not be
    // reduced on its own. Its reduction has to come from the link.
    for (int i = 0; i < 24000; ++i)
        b.setSample(1, i, 0.001f * (float)std::sin(i * 0.05));
    runInUnevenCalls(engine, b);
    EXPECT_GT(engine.fastEnvelopeDb[0], 3.0f);
    EXPECT_EQ(engine.fastEnvelopeDb[0], engine.fastEnvelopeDb[1]);
}

TEST(VcaEngine, MixZeroLeavesInputTimesTrim)
{
    VcaEngine engine;
    engine.mixPercent = 0.0f;
    engine.outputTrimDb = -6.0f;
    engine.thresholdDb = -40.0f;
    const auto input = makeBuffer({burstSignal(20000, 48000.0, 0), burstSignal(20000, 48000.0, 1)});
    auto b = input;
    runInUnevenCalls(engine, b);
    const float trim = vcaDecibelsToGain(-6.0f);
    // With wet at 0 and dry at 1 the mix adds nothing to the input, so the product with the trim
    // can be compared exactly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(b.getSample(ch, i), input.getSample(ch, i) * trim);
    // The detector and envelopes run whatever the mix is, so the reading still shows reduction
    // that is not heard.
    EXPECT_GT(engine.getGainReductionDb(), 0.0f);
}

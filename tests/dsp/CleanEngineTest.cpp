/*
 * Runs CleanEngine against CleanReference, a plain double-precision model of the same compressor,
 * and checks its helper functions and edge settings with worked numbers. burstSignal makes
 * repeatable input, and runInSlices pushes it through the engine in place, while the model takes
 * the same samples in one call, so agreement also shows that block borders leave no trace. Both
 * sides carry filter and envelope state from sample to sample and start from zero. The
 * parameterised test takes its settings from the ModelCase table; the later tests read the
 * engine's public state directly.
 */
#include "dsp/CleanEngine.h"
#include "dsp/EngineSettings.h"

#include "support/unit/AllocationCounter.h"
#include "support/unit/AudioBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace dsp_engines;

namespace
{
// Takes a plain function pointer, so the lambdas passed in must capture nothing. Fields the edit
// leaves alone keep their defaults.
CleanSettings with(void (*edit)(CleanSettings&))
{
    CleanSettings s;
    edit(s);
    return s;
}

// The model in double precision, sample by sample.
struct CleanReference
{
    CleanSettings p;
    double fs = 48000.0;
    // Survives between process calls. In mono the second entries are never written and stay 0.
    double z1[2]{}, z2[2]{}, env[2]{};
    double reading = 0;

    // -140 dB and below give exactly 0 rather than a tiny gain.
    static double toGain(double x) { return x > -140 ? std::pow(10.0, 0.05 * x) : 0.0; }
    // 1e-7 is -140 dB, so the floor meets the logarithm there and log10 never sees 0.
    static double toDb(double x) { return x > 1e-7 ? 20 * std::log10(x) : -140.0; }
    // Gives the wanted reduction in dB: nothing below the knee, a parabola inside it, a straight
    // line above. At level -18, threshold -18, ratio 4 and knee 6, o is 0, w is 3 and s is 0.75,
    // so the result is 0.75 * 9 / 12 = 0.5625 dB. With knee 0, either the first return or the
    // straight line applies and the division is not reached.
    static double knee(double level, double t, double r, double k)
    {
        const double o = level - t, w = k / 2;
        if (o <= -w)
            return 0;
        // A ratio below 1 counts as 1, which makes s 0: no reduction, and no expansion either.
        const double s = 1 - 1 / std::max(1.0, r);
        return o >= w ? s * o : s * (o + w) * (o + w) / (2 * std::max(0.001, k));
    }

    void process(float* left, float* right, int n)
    {
        const int channels = right ? 2 : 1;
        const double trim = toGain(p.outputTrimDb), makeup = toGain(p.makeupDb), w = p.mixPercent * 0.01;
        const double link = p.stereoLinkPercent * 0.01;
        // The floor keeps an attack of 0 ms from dividing by zero: 0.01 ms is 0.48 samples at 48
        // kHz, so the coefficient is exp(-1/0.48), about 0.12.
        const double a = std::exp(-1 / (std::max(0.01, (double)p.attackMs) * 0.001 * fs));
        const double rr = std::exp(-1 / (std::max(1.0, (double)p.releaseMs) * 0.001 * fs));
        // A cutoff of exactly 10 Hz leaves the filter off. With the flag set it runs whatever the
        // cutoff, which is then raised to at least 10 Hz.
        const bool filterOn = p.sidechainEnabled || p.sidechainHpHz > 10.0f;
        double f = p.sidechainHpHz;
        f = f > 0.45 * fs ? 0.45 * fs : (f < 10 ? 10 : f);
        // Second-order high-pass with Q = 1/sqrt(2), normalised by 1 + al. Its b2 equals b0, which
        // is why b0 appears again in the z2 update.
        const double w0 = 2 * std::numbers::pi * f / fs, cw = std::cos(w0),
                     al = std::sin(w0) / std::sqrt(2.0);
        const double b0 = (1 + cw) / 2 / (1 + al), b1 = -(1 + cw) / (1 + al), a1 = -2 * cw / (1 + al),
                     a2 = (1 - al) / (1 + al);
        for (int i = 0; i < n; ++i)
        {
            // x stays unfiltered, because the gain is applied to it; only the detector copy d goes
            // through the filter.
            const double x[2] = {left[i], channels == 2 ? right[i] : left[i]};
            double d[2] = {x[0], x[1]};
            if (filterOn)
            {
                for (int c = 0; c < channels; ++c)
                {
                    const double y = b0 * x[c] + z1[c];
                    // z1 needs the z2 of the previous sample, so it must be updated before z2.
                    z1[c] = b1 * x[c] - a1 * y + z2[c];
                    z2[c] = b0 * x[c] - a2 * y;
                    d[c] = y;
                }
                if (channels == 1)
                    d[1] = d[0];
            }
            double lv[2] = {toDb(std::abs(d[0])), toDb(std::abs(d[1]))};
            if (channels == 2 && link > 0)
            {
                // The maximum is taken before either level moves, so the loop order does not
                // matter. Levels of -10 and -30 dB at 60 % link become -10 and -18.
                const double m = std::max(lv[0], lv[1]);
                for (double& l : lv)
                    l += (m - l) * link;
            }
            for (int c = 0; c < channels; ++c)
            {
                const double t = knee(lv[c], p.thresholdDb, p.ratio, p.kneeDb);
                // The smoothing works on the reduction in dB. A rising target uses the attack
                // coefficient and a falling one the release, and the new value already shapes this
                // same sample. The mix is not clamped: 120 % weights the wet signal by 1.2 and the
                // dry one by -0.2.
                env[c] += (t - env[c]) * (t > env[c] ? 1 - a : 1 - rr);
                (c == 0 ? left : right)[i] =
                    (float)((makeup * toGain(-env[c]) * x[c] * w + x[c] * (1 - w)) * trim);
            }
        }
        // The reading is the envelope after the last sample. In mono env[1] is 0 and env[0] is
        // never negative, so the maximum is env[0].
        reading = std::max(env[1], env[0]);
    }
};

std::vector<float> burstSignal(int n, int channel)
{
    const float levelsDb[] = {-40.0f, -3.0f, -20.0f, 0.0f, -30.0f, -9.0f, -14.0f};
    const int burst = 1700 + channel * 131;
    // A fixed seed per channel makes each run see the same noise.
    juce::Random random(21 + channel);
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; ++i)
    {
        // Steps through the seven levels, one per burst. Channel 1 starts four places on, at -30
        // dB, and has longer bursts, so the louder side keeps changing and linking has work to do.
        const float amp = std::pow(10.0f, levelsDb[(i / burst + channel * 4) % 7] / 20.0f);
        x[(size_t)i] =
            amp * (float)(0.7 * std::sin(i * (0.021 + 0.01 * channel)) + 0.3 * (random.nextDouble() * 2 - 1));
    }
    return x;
}

void runInSlices(CompressorEngine& engine, juce::AudioBuffer<float>& buffer)
{
    // The view shares the buffer's memory, so the output replaces the input. The last slice may be
    // short: 30000 samples make 58 slices of 512 and one of 304.
    for (int start = 0; start < buffer.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                      std::min(512, buffer.getNumSamples() - start));
        engine.process(view);
    }
}

struct ModelCase
{
    const char* name;
    CleanSettings settings;
    int channels = 2;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class CleanModel : public testing::TestWithParam<ModelCase>
{
};
} // namespace

TEST(CleanFunctions, KneeExamples)
{
    // The rows at -15 and -21 dB sit on the knee's two ends, 3 dB either side of the threshold. At
    // -15 the parabola, 0.75 * 36 / 12, and the line, 0.75 * 3, both give 2.25, so the curve has
    // no step.
    struct Row
    {
        float level, threshold, ratio, knee, expected;
    } rows[] = {
        {-18.0f, -18.0f, 4.0f, 6.0f, 0.75f * 9.0f / 12.0f}, // 0.5625
        {-12.0f, -18.0f, 4.0f, 6.0f, 4.5f},
        {-15.0f, -18.0f, 4.0f, 6.0f, 2.25f},
        {-21.0f, -18.0f, 4.0f, 6.0f, 0.0f},
        {-30.0f, -18.0f, 4.0f, 6.0f, 0.0f},
        {-17.99f, -18.0f, 4.0f, 0.0f, 0.75f * 0.01f}, // hard knee
        {-18.0f, -18.0f, 4.0f, 0.0f, 0.0f},
        {-18.01f, -18.0f, 4.0f, 0.0f, 0.0f},
        {0.0f, -18.0f, 0.5f, 6.0f, 0.0f}, // ratio below 1 counts as 1
        {0.0f, -20.0f, 2.0f, 10.0f, 10.0f},
        {-22.0f, -20.0f, 2.0f, 10.0f, 0.5f * 9.0f / 20.0f},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(cleanKneeGain(r.level, r.threshold, r.ratio, r.knee), r.expected, 1e-5f)
            << r.level << " " << r.knee;
}

TEST(CleanFunctions, DecibelFloors)
{
    EXPECT_EQ(cleanDecibelsToGain(-140.0f), 0.0f);
    EXPECT_GT(cleanDecibelsToGain(-139.0f), 0.0f);
    EXPECT_NEAR(cleanDecibelsToGain(-6.0206f), 0.5f, 1e-6f);
    EXPECT_EQ(cleanGainToDecibels(1e-7f), -140.0f);
    EXPECT_EQ(cleanGainToDecibels(0.0f), -140.0f);
    EXPECT_NEAR(cleanGainToDecibels(0.1f), -20.0f, 1e-5f);
}

TEST_P(CleanModel, MatchesSampleBySampleModel)
{
    const auto& c = GetParam();
    const int n = 30000;
    std::vector<std::vector<float>> input;
    for (int ch = 0; ch < c.channels; ++ch)
        input.push_back(burstSignal(n, ch));

    CleanEngine engine;
    // The engine is not prepared here, so its starting rate has to be the model's 48 kHz for the
    // time constants to agree.
    loadSettings(engine, c.settings);
    CleanReference ref;
    ref.p = c.settings;
    auto actual = makeBuffer(input), expected = makeBuffer(input);
    runInSlices(engine, actual);
    ref.process(expected.getWritePointer(0), c.channels == 2 ? expected.getWritePointer(1) : nullptr, n);

    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(actual.getSample(ch, i), expected.getSample(ch, i), 3e-5f) << ch << " " << i;
    EXPECT_NEAR(engine.getGainReductionDb(), ref.reading, 1e-3);
    // Keeps a case from passing merely because neither side compressed.
    EXPECT_GT(engine.getGainReductionDb(), 0.5f);
}

// The cases aim at the branches of the model: "fast" hits both time floors, "unfiltered" sits on
// the 10 Hz switch point, and "forcedFilter" runs the filter at its 10 Hz minimum. The last
// argument turns the names into test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, CleanModel,
    testing::Values(ModelCase{"defaults", {}},
                    ModelCase{"hardKnee", with([](CleanSettings& s) { s.kneeDb = 0.0f, s.ratio = 10.0f; })},
                    ModelCase{"wideKnee",
                              with([](CleanSettings& s) { s.kneeDb = 24.0f, s.thresholdDb = -30.0f; })},
                    ModelCase{"fast", with([](CleanSettings& s) { s.attackMs = 0.0f, s.releaseMs = 0.0f; })},
                    ModelCase{"unfiltered", with([](CleanSettings& s) { s.sidechainHpHz = 10.0f; })},
                    ModelCase{"forcedFilter", with([](CleanSettings& s)
                                                   { s.sidechainHpHz = 0.0f, s.sidechainEnabled = true; })},
                    ModelCase{"link0", with([](CleanSettings& s) { s.stereoLinkPercent = 0.0f; })},
                    ModelCase{"link60", with([](CleanSettings& s) { s.stereoLinkPercent = 60.0f; })},
                    ModelCase{"mixMakeupTrim",
                              with([](CleanSettings& s)
                                   { s.mixPercent = 70.0f, s.makeupDb = 4.0f, s.outputTrimDb = -2.0f; })},
                    ModelCase{"mixAbove100", with([](CleanSettings& s) { s.mixPercent = 120.0f; })},
                    ModelCase{"mono", {}, 1}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(CleanEngine, SteadyLevelSettlesOnTheKnee)
{
    // A constant -12 dBFS level with the filter off: the envelope reaches the
    // knee's 4.5 dB with the defaults, -18 dBFS gives 0.5625 dB.
    for (auto [levelDb, expected] : {std::pair{-12.0f, 4.5f}, {-18.0f, 0.5625f}, {-21.0f, 0.0f}})
    {
        CleanEngine engine;
        engine.sidechainHpHz = 0.0f;
        juce::AudioBuffer<float> b(2, 48000);
        const float v = std::pow(10.0f, levelDb / 20.0f);
        // The left channel flips its sign each sample and the right one is constant, yet their
        // magnitudes are equal. A detector filter would remove the constant one, hence the cutoff
        // of 0 above.
        for (int i = 0; i < 48000; ++i)
            b.setSample(0, i, i % 2 ? v : -v), b.setSample(1, i, v);
        runInSlices(engine, b);
        EXPECT_NEAR(engine.getGainReductionDb(), expected, 1e-3f) << levelDb;
        // The expected gain is the reduction alone, so default makeup, trim and mix must be
        // neutral: 0.2512 lowered by 4.5 dB is 0.1496.
        EXPECT_NEAR(b.getSample(1, 47999), v * std::pow(10.0f, -expected / 20.0f), 1e-5f);
    }
}

TEST(CleanEngine, MixEnds)
{
    const auto input = makeBuffer({burstSignal(20000, 0), burstSignal(20000, 1)});

    CleanEngine dryOnly;
    dryOnly.mixPercent = 0.0f;
    dryOnly.outputTrimDb = -3.0f;
    auto b = input;
    runInSlices(dryOnly, b);
    const float trim = cleanDecibelsToGain(-3.0f);
    // Exact equality holds because the wet part is multiplied by 0 and the dry part by 1 before
    // the trim.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(b.getSample(ch, i), input.getSample(ch, i) * trim);
    // The detector keeps running at mix 0, so the reading still moves.
    EXPECT_GT(dryOnly.getGainReductionDb(), 0.0f);

    // Fully wet: the input times the envelope's gain, makeup and trim.
    CleanEngine wetOnly;
    wetOnly.makeupDb = 5.0f;
    wetOnly.outputTrimDb = -3.0f;
    auto c = input;
    runInSlices(wetOnly, c);
    // After the run envelopeDb holds the value used for the final sample, so that is the one
    // sample whose gain can be recomputed from outside.
    const float last = input.getSample(0, 19999);
    EXPECT_NEAR(c.getSample(0, 19999),
                last * cleanDecibelsToGain(-wetOnly.envelopeDb[0]) * cleanDecibelsToGain(5.0f) * trim, 1e-6f);
}

TEST(CleanEngine, MonoUsesOnlyTheFirstEnvelope)
{
    CleanEngine engine;
    auto b = makeBuffer({burstSignal(20000, 0)});
    runInSlices(engine, b);
    EXPECT_GT(engine.envelopeDb[0], 0.0f);
    EXPECT_EQ(engine.envelopeDb[1], 0.0f);
    EXPECT_EQ(engine.filterZ1[1], 0.0f);
    EXPECT_EQ(engine.getGainReductionDb(), engine.envelopeDb[0]);
}

TEST(CleanEngine, FullLinkFollowsTheLouderChannel)
{
    CleanEngine engine;
    auto b = makeBuffer({burstSignal(20000, 0), std::vector<float>(20000, 0.0f)});
    runInSlices(engine, b);
    EXPECT_GT(engine.envelopeDb[0], 0.0f);
    // Compared with a tolerance, because lifting the silent channel from the -140 dB floor to the
    // louder level can round differently.
    EXPECT_NEAR(engine.envelopeDb[0], engine.envelopeDb[1], 1e-4f);
}

/*
 * Checks a two-channel feedback compressor, first its dial curves and unit conversions, then the
 * engine as a whole. The tests load settings, prepare the engine and run audio through it in
 * place; they then look at the output, the reduction reading or the engine's own state arrays. The
 * broadest test runs the same bursts through a plain double-precision model and compares the two
 * sample by sample. The others each pin one behaviour, such as the settled reduction, stereo
 * linking, silence, non-finite input or an empty buffer.
 */
#include "dsp/OptoEngine.h"
#include "dsp/EngineSettings.h"
#include "support/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using dsp_engines::OptoEngine;
using dsp_engines::OptoSettings;

namespace
{
constexpr double pi = 3.14159265358979323846;

// A literal evaluation of the model, written from its formulas with pow,
// log10 and exp, against which the engine is checked.
struct OptoReference
{
    explicit OptoReference(double rate) : fs(rate) {}

    // The straight part below 1 takes its slope from the power curve's value at 1, so both pieces
    // meet there: 0.01^1.65 * 48 is about 0.024, and either formula gives about -9.98 dB. At 0 the
    // line ends at -80 dB.
    static double peakReductionDb(double x)
    {
        return x < 1.0 ? (std::pow(0.01, 1.65) * 48.0 + 70.0) * x - 80.0
                       : std::pow(x / 100.0, 1.65) * 48.0 - 10.0;
    }

    // Three pieces that meet at 1 and 40. At 1 the first two give about -56.23 dB, because
    // 0.025^0.75 * 60 is about 3.77; at 40 the last two give 0 dB, and 100 gives +40 dB. The clamp
    // comes first, since pow of a negative base with these exponents would be NaN.
    static double gainDb(double x)
    {
        x = std::min(100.0, std::max(0.0, x));
        if (x < 1.0)
            return (std::pow(0.025, 0.75) * 60.0 - 60.0 + 80.0) * x - 80.0;
        if (x <= 40.0)
            return std::pow(x / 40.0, 0.75) * 60.0 - 60.0;
        return std::pow((x - 40.0) / 60.0, 1.2) * 40.0;
    }

    // Step of a one-pole follower: after the given time, 1/e of the distance to a fixed target is
    // left. For 5 ms at 48000 Hz that is 240 samples and a step of about 0.00416.
    double coefficient(double seconds) const { return 1.0 - std::exp(-1.0 / (seconds * fs)); }
    static double toGain(double db) { return std::pow(10.0, 0.05 * db); }
    // The floor keeps log10 away from zero, so silence reads -240 dB instead of minus infinity.
    static double toDb(double x) { return 20.0 * std::log10(std::max(1e-12, x)); }

    // The order of the seven slots is fixed, because process() reads them back from smoothed by
    // index. Gain and trim stay in dB here and are turned into factors per sample, so they glide
    // evenly in dB.
    void targets(const OptoSettings& s, double (&t)[7]) const
    {
        t[0] = std::min(100.0, std::max(0.0, (double)s.peakReductionDial));
        t[1] = gainDb(s.gainDial);
        t[2] = s.outputTrimDb;
        t[3] = std::min(1.0, std::max(0.0, s.mixPercent / 100.0));
        t[4] = std::min(1.0, std::max(0.0, s.stereoLinkPercent / 100.0));
        // The two switches are held as 0 or 1 so that the same smoothing turns a toggle into a
        // short crossfade. At 10 Hz or below the filter counts as off.
        t[5] = s.limitMode ? 1.0 : 0.0;
        t[6] = s.sidechainHpHz > 10.0f ? 1.0 : 0.0;
    }

    // The assignment clears all state but keeps the rate. The smoothed values then start on their
    // targets, so the first samples show no ramp up from zero.
    void reset(const OptoSettings& s)
    {
        *this = OptoReference(fs);
        targets(s, smoothed);
    }

    // Works in place on n samples from start. The settings are read once per call, so a change
    // takes effect at a slice boundary, as it does for the engine in the comparison test. The
    // state arrays have two entries, which limits x to one or two channels.
    void process(std::vector<std::vector<float>>& x, int start, int n, const OptoSettings& s)
    {
        const int channels = (int)x.size();
        double t[7];
        targets(s, t);

        // The corner stays between 10 Hz and 0.45 of the rate. It is not smoothed; a new corner
        // applies from the first sample of the call.
        double f = std::min((double)std::max(s.sidechainHpHz, 10.0f), 0.45 * fs);
        const double w0 = 2.0 * pi * f / fs;
        // Second-order high-pass with a Q of 1/sqrt(2). Its third feed-forward term equals the
        // first, so b0 serves for both, and b0 + b1 + b0 = 0 blocks DC in the detector.
        const double alpha = std::sin(w0) / std::sqrt(2.0), cw = std::cos(w0), a0 = 1.0 + alpha;
        const double b0 = (1.0 + cw) / 2.0 / a0, b1 = -(1.0 + cw) / a0, a1 = -2.0 * cw / a0,
                     a2 = (1.0 - alpha) / a0;
        // One-pole DC blocker at 3.8 Hz. The factor (1 + p) / 2 makes its gain exactly 1 at half
        // the sample rate.
        const double p = std::exp(-2.0 * pi * 3.8 / fs), gDc = (1.0 + p) / 2.0;

        for (int i = start; i < start + n; ++i)
        {
            for (int v = 0; v < 7; ++v)
                smoothed[v] += (t[v] - smoothed[v]) * coefficient(0.005);

            double level[2];
            for (int c = 0; c < channels; ++c)
            {
                // The detector hears the previous sample after gain reduction, but before the DC
                // blocker, make-up gain and mix. Those later stages therefore cannot change how
                // much is compressed.
                const double u = feedback[c];
                const double y = b0 * u + z1[c];
                z1[c] = b1 * u - a1 * y + z2[c];
                z2[c] = b0 * u - a2 * y;
                // The filter runs even when it is faded out, so its state is current when it is
                // switched back in.
                const double d = u + (y - u) * smoothed[6];
                ms[c] += (d * d - ms[c]) * coefficient(0.0015);
                level[c] = toDb(std::sqrt(ms[c])) + peakReductionDb(smoothed[0]);
            }
            if (channels == 2)
            {
                // The maximum is taken before the loop because the loop overwrites the levels.
                // With -10 and -40 dB at half link, the louder channel stays at -10 and the
                // quieter one rises to -25.
                const double m = std::max(level[0], level[1]);
                for (double& l : level)
                    l += (m - l) * smoothed[4];
            }
            // Strength 2 and knee 16 in compress mode, 9 and 8 in limit mode, gliding between them
            // while the switch is being smoothed.
            const double sk = 2.0 + 7.0 * smoothed[5], kk = 16.0 - 8.0 * smoothed[5];
            for (int c = 0; c < channels; ++c)
            {
                // Reduction starts at -24 dB and grows from zero without a corner. In compress
                // mode, 8 dB over gives 2 * 64 / 24, about 5.3 dB.
                const double over = std::max(0.0, level[c] + 24.0);
                const double target = std::min(60.0, sk * over * over / (kk + over));
                // Derivative of the curve above. In a feedback loop a steeper curve speeds up the
                // attack by 1 + slope, so stretching the 10 ms by the same factor cancels that. At
                // 8 dB over the slope is about 1.11 and the attack about 21 ms.
                const double slope = sk * over * (2.0 * kk + over) / ((kk + over) * (kk + over));
                const double attack = coefficient(0.01 * (1.0 + slope));
                fast[c] += (target - fast[c]) * (target > fast[c] ? attack : coefficient(0.085));
                // Uses the fast envelope just updated. Taking the smaller of it and the target
                // stops the slow envelope from charging on a fast envelope that is still releasing
                // after the level has dropped.
                const double t2 = 0.45 * std::min(fast[c], target);
                slow[c] += (t2 - slow[c]) * (t2 > slow[c] ? coefficient(0.4) : coefficient(1.5));
                // The fast envelope sets the reduction while the signal is loud; once it has
                // released below the slow one, the slow one takes over.
                gr[c] = std::max(slow[c], fast[c]);
                const double xc = x[(size_t)c][(size_t)i];
                const double u = toGain(-gr[c]) * xc;
                // Stored for the detector's next sample; this one-sample delay is what makes the
                // loop computable.
                feedback[c] = u;
                const double y = (u - dcIn[c]) * gDc + p * dcOut[c];
                dcIn[c] = u;
                dcOut[c] = y;
                // Make-up gain acts only on the compressed share, while the trim scales both
                // shares.
                x[(size_t)c][(size_t)i] =
                    (float)((toGain(smoothed[1]) * y * smoothed[3] + (1.0 - smoothed[3]) * xc) *
                            toGain(smoothed[2]));
            }
        }
        // The reading is the larger reduction at the last sample of the call, not a peak over the
        // whole slice.
        reading = (float)(channels == 2 ? std::max(gr[0], gr[1]) : gr[0]);
    }

    double fs;
    double smoothed[7]{};
    double feedback[2]{}, z1[2]{}, z2[2]{}, ms[2]{}, fast[2]{}, slow[2]{}, gr[2]{}, dcIn[2]{}, dcOut[2]{};
    float reading = 0.0f;
};

// Noise bursts whose level jumps between -40 and -3 dBFS every 25 to 125 ms.
std::vector<float> makeBursts(int samples, double rate, int seed)
{
    // A fixed seed makes every run produce the same signal.
    juce::Random random(seed);
    std::vector<float> out((size_t)samples);
    int left = 0;
    float amplitude = 0.0f;
    for (auto& x : out)
    {
        if (left-- <= 0)
        {
            left = (int)(rate * (0.025 + 0.1 * random.nextDouble()));
            amplitude = (float)std::pow(10.0, (-40.0 + 37.0 * random.nextDouble()) / 20.0);
        }
        // Uniform noise in -1 to 1 has an RMS of about 0.577, so the factor 1.7 brings the burst's
        // RMS close to amplitude. Single peaks can pass full scale.
        x = amplitude * (2.0f * random.nextFloat() - 1.0f) * 1.7f;
    }
    return out;
}

std::vector<float> makeSine(int samples, double rate, double hz, double amplitude)
{
    std::vector<float> out((size_t)samples);
    for (int i = 0; i < samples; ++i)
        out[(size_t)i] = (float)(amplitude * std::sin(2.0 * pi * hz * i / rate));
    return out;
}

// Runs the engine over the channels in slices of the given length.
void runEngine(OptoEngine& engine, std::vector<std::vector<float>>& x, int slice)
{
    const int n = (int)x[0].size();
    for (int start = 0; start < n; start += slice)
    {
        // The view points into the vectors, so the input is overwritten; a test that needs it
        // later must keep a copy. Both channels must be as long as the first, and the last slice
        // may be shorter.
        float* pointers[2] = {x[0].data() + start, x.size() > 1 ? x[1].data() + start : nullptr};
        juce::AudioBuffer<float> view(pointers, (int)x.size(), std::min(slice, n - start));
        engine.process(view);
    }
}

// Covers from up to but not including to, which must be larger than from. A full-scale sine gives
// about -3 dB.
double rmsDb(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return 10.0 * std::log10(sum / (double)(to - from));
}

// Settings go in before prepare(), so that the engine starts from them as the reference does after
// reset(). It is prepared for two channels and 512 samples, though some tests feed it one channel
// or longer slices.
std::unique_ptr<OptoEngine> makeEngine(const OptoSettings& s, double rate = 48000.0)
{
    auto engine = std::make_unique<OptoEngine>();
    loadSettings(*engine, s);
    engine->prepare({rate, 512, 2});
    return engine;
}

// Each pointer leads to an array with one value per channel. An exact zero passes; only values too
// small for a normal double are reported.
bool hasSubnormalState(const OptoEngine& e)
{
    const double* pairs[] = {e.feedbackSample,
                             e.filterZ1,
                             e.filterZ2,
                             e.meanSquare,
                             e.fastEnvelopeDb,
                             e.slowEnvelopeDb,
                             e.channelGainReductionDb,
                             e.dcPrevInput,
                             e.dcPrevOutput};
    for (const double* p : pairs)
        for (int c = 0; c < 2; ++c)
            if (std::fpclassify(p[c]) == FP_SUBNORMAL)
                return true;
    return false;
}
} // namespace

TEST(OptoCurves, PeakReductionDialEnds)
{
    EXPECT_DOUBLE_EQ(dsp_engines::optoPeakReductionToDb(0.0), -80.0);
    EXPECT_NEAR(dsp_engines::optoPeakReductionToDb(1.0), -9.98, 0.005);
    EXPECT_NEAR(dsp_engines::optoPeakReductionToDb(50.0), 5.29, 0.005);
    EXPECT_NEAR(dsp_engines::optoPeakReductionToDb(100.0), 38.0, 1e-12);
    // Continuous at the joint and rising throughout.
    EXPECT_NEAR(dsp_engines::optoPeakReductionToDb(1.0 - 1e-9), dsp_engines::optoPeakReductionToDb(1.0),
                1e-6);
    // Every quarter step must rise strictly; the last pair compared is 99.75 and 100.
    for (double x = 0.0; x < 100.0; x += 0.25)
        EXPECT_LT(dsp_engines::optoPeakReductionToDb(x), dsp_engines::optoPeakReductionToDb(x + 0.25)) << x;
}

TEST(OptoCurves, GainDialEndsAndClamp)
{
    struct Case
    {
        double dial, expectedDb, tolerance;
    };
    // The entries at -5 and 250 check that the dial is clamped to 0 and 100. The last two lie
    // inside the upper and middle pieces, away from the joints.
    const Case cases[] = {{0.0, -80.0, 1e-12},
                          {1.0, -56.23, 0.005},
                          {40.0, 0.0, 1e-12},
                          {100.0, 40.0, 1e-12},
                          {-5.0, -80.0, 1e-12},
                          {250.0, 40.0, 1e-12},
                          {70.0, 40.0 * std::pow(0.5, 1.2), 1e-12},
                          {20.0, 60.0 * std::pow(0.5, 0.75) - 60.0, 1e-12}};
    for (const auto& c : cases)
        EXPECT_NEAR(dsp_engines::optoGainToDb(c.dial), c.expectedDb, c.tolerance) << c.dial;

    for (double joint : {1.0, 40.0})
        EXPECT_NEAR(dsp_engines::optoGainToDb(joint - 1e-9), dsp_engines::optoGainToDb(joint + 1e-9), 1e-6);
}

TEST(OptoCurves, ConversionsAndTimeCoefficient)
{
    EXPECT_EQ(dsp_engines::optoDecibelsToGain(0.0), 1.0);
    EXPECT_NEAR(dsp_engines::optoDecibelsToGain(20.0), 10.0, 1e-13);
    EXPECT_NEAR(dsp_engines::optoDecibelsToGain(-60.0), 0.001, 1e-16);
    EXPECT_EQ(dsp_engines::optoGainToDecibels(1.0), 0.0);
    EXPECT_NEAR(dsp_engines::optoGainToDecibels(0.5), -6.0205999132796239, 1e-12);
    // Zero and negative input both end on the 1e-12 floor, which is -240 dB.
    EXPECT_NEAR(dsp_engines::optoGainToDecibels(0.0), -240.0, 1e-9);
    EXPECT_NEAR(dsp_engines::optoGainToDecibels(-1.0), -240.0, 1e-9);
    EXPECT_NEAR(dsp_engines::optoTimeCoefficient(0.005, 48000.0), 1.0 - std::exp(-1.0 / 240.0), 1e-16);
    EXPECT_NEAR(dsp_engines::optoTimeCoefficient(1.5, 44100.0), 1.0 - std::exp(-1.0 / 66150.0), 1e-15);
}

TEST(OptoEngine, MatchesReferenceEvaluation)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int slice;
        OptoSettings first;
        OptoSettings second; // written half-way through
        // Turned off for the quiet dial, where 0.5 gives about -45 dB of drive and the bursts stay
        // below the knee.
        bool compresses = true;
    };
    // The values are the peak reduction dial, limit switch, gain dial, trim in dB, mix, link and
    // sidechain corner in Hz. The 5 Hz in halfLink switches the filter off.
    OptoSettings limitHard{90.0f, true, 70.0f, 0.0f, 100.0f, 100.0f, 60.0f};
    OptoSettings unlinked{70.0f, false, 55.0f, -3.0f, 100.0f, 0.0f, 200.0f};
    OptoSettings halfLink{75.0f, false, 40.0f, 2.0f, 100.0f, 50.0f, 5.0f};
    OptoSettings parallel{80.0f, false, 60.0f, 0.0f, 50.0f, 100.0f, 60.0f};
    OptoSettings quietDial{0.5f, false, 0.5f, 18.0f, 100.0f, 100.0f, 1000.0f};

    const Case cases[] = {
        {"defaults", 2, 48000.0, 512, {}, {}},
        {"limit, long slices", 2, 48000.0, 1500, limitHard, limitHard},
        {"unlinked", 2, 44100.0, 300, unlinked, unlinked},
        {"half link, filter off", 2, 96000.0, 512, halfLink, halfLink},
        {"parallel", 2, 48000.0, 512, parallel, parallel},
        {"below one on both dials", 2, 48000.0, 512, quietDial, quietDial, false},
        {"mono", 1, 48000.0, 128, unlinked, unlinked},
        {"compress to limit", 2, 48000.0, 512, {}, limitHard},
        {"link and filter jump", 2, 48000.0, 64, unlinked, halfLink},
        {"full link to half link", 2, 48000.0, 512, {}, halfLink},
        {"mono jump", 1, 44100.0, 512, parallel, quietDial},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int n = (int)(c.rate * 1.5);
        std::vector<std::vector<float>> signal;
        // Each channel gets its own seed, so the levels differ and the link setting has an effect.
        for (int ch = 0; ch < c.channels; ++ch)
            signal.push_back(makeBursts(n, c.rate, 11 + ch));
        auto expected = signal;

        auto engine = makeEngine(c.first, c.rate);
        OptoReference reference(c.rate);
        reference.reset(c.first);

        float maxError = 0.0f, maxReadingError = 0.0f;
        for (int start = 0; start < n; start += c.slice)
        {
            // The slice's start decides, so the change comes with the first slice starting at or
            // after the middle. At 48000 Hz with slices of 512 that is sample 36352, not 36000.
            // Both sides get the same settings for each slice.
            const auto& s = start < n / 2 ? c.first : c.second;
            loadSettings(*engine, s);
            const int count = std::min(c.slice, n - start);
            float* pointers[2] = {signal[0].data() + start,
                                  c.channels > 1 ? signal[1].data() + start : nullptr};
            juce::AudioBuffer<float> view(pointers, c.channels, count);
            engine->process(view);
            reference.process(expected, start, count, s);
            maxReadingError =
                std::max(maxReadingError, std::abs(engine->getGainReductionDb() - reference.reading));
        }
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                maxError = std::max(
                    maxError, std::abs(signal[(size_t)ch][(size_t)i] - expected[(size_t)ch][(size_t)i]));

        EXPECT_LT(maxError, 2e-6f);
        EXPECT_LT(maxReadingError, 1e-4f);
        if (c.compresses)
        {
            // Guards against a match that proves little because the compressor never worked.
            EXPECT_GT(reference.reading + reference.slow[0], 0.1f) << "the case should compress";
        }
    }
}

TEST(OptoEngine, SteadyReductionSettlesOnTheFedBackCurve)
{
    // The detector hears the output, so a steady sine settles where its reduction
    // R equals the curve at the output's excess: R = s o^2 / (k + o), o = in + 38 + 24 - R.
    // Steeper in limit mode, so 20 dB more input raises the output less.
    double riseDb[2];
    for (int mode = 0; mode < 2; ++mode)
    {
        const double s = mode == 1 ? 9.0 : 2.0, k = mode == 1 ? 8.0 : 16.0;
        double outputDb[2];
        const double amplitudes[] = {0.05, 0.5};
        for (int a = 0; a < 2; ++a)
        {
            OptoSettings settings{100.0f, mode == 1};
            auto engine = makeEngine(settings);
            // Four seconds let both envelopes settle. The last second, which is measured, holds
            // 4999 whole cycles.
            std::vector<std::vector<float>> x{makeSine(48000 * 4, 48000.0, 4999.0, amplitudes[a])};
            runEngine(*engine, x, 512);
            outputDb[a] = rmsDb(x[0], 48000 * 3, 48000 * 4);

            const double inputDb = 20.0 * std::log10(amplitudes[a] / std::sqrt(2.0));
            // Bisection for R. The curve falls as R grows, so a guess above the curve is too high
            // and becomes the upper bound. For amplitude 0.5 in compress mode the input is -9.03
            // dB RMS and R comes out near 28.9 dB.
            double lo = 0.0, hi = 60.0;
            for (int step = 0; step < 60; ++step)
            {
                const double r = 0.5 * (lo + hi), o = std::max(0.0, inputDb + 38.0 + 24.0 - r);
                (r > std::min(60.0, s * o * o / (k + o)) ? hi : lo) = r;
            }
            EXPECT_NEAR(inputDb - outputDb[a], lo, 0.3) << "mode " << mode << " amplitude " << amplitudes[a];
        }
        riseDb[mode] = outputDb[1] - outputDb[0];
    }
    EXPECT_LT(riseDb[1], 0.5 * riseDb[0]);
}

TEST(OptoEngine, SlowEnvelopeLeavesResidualReductionThatDecaysOverSeconds)
{
    auto engine = makeEngine({90.0f});
    std::vector<std::vector<float>> loud{makeSine(48000 * 3, 48000.0, 440.0, 0.5)};
    runEngine(*engine, loud, 512);
    const float compressed = engine->getGainReductionDb();
    ASSERT_GT(compressed, 10.0f);

    std::vector<std::vector<float>> quiet{std::vector<float>(48000, 0.0f)};
    runEngine(*engine, quiet, 512);
    // The fast envelope has released (85 ms), the slow one still holds part of it.
    EXPECT_LT(engine->fastEnvelopeDb[0], 0.01);
    // The slow envelope charges to at most 45 % of the reduction, and one second of its 1.5 s
    // release leaves about half of that. The factor 0.3 leaves room below this.
    EXPECT_GT(engine->getGainReductionDb(), 0.3f * compressed * 0.45f);

    std::vector<std::vector<float>> longQuiet{std::vector<float>(48000 * 8, 0.0f)};
    runEngine(*engine, longQuiet, 512);
    EXPECT_LT(engine->getGainReductionDb(), 0.05f);
}

TEST(OptoEngine, ImpulsePassesUnreducedBecauseTheDetectorHearsItOneSampleLate)
{
    auto engine = makeEngine({100.0f});
    const double dcGain = (1.0 + std::exp(-2.0 * pi * 3.8 / 48000.0)) / 2.0;

    std::vector<std::vector<float>> first{{1.0f}};
    runEngine(*engine, first, 1);
    // With the feedback still zero there is no reduction, so only the DC blocker's gain shows in
    // the output.
    EXPECT_FLOAT_EQ(first[0][0], (float)dcGain);
    EXPECT_EQ(engine->getGainReductionDb(), 0.0f);

    // The input is silent now; the reduction comes from the impulse fed back from the previous
    // call.
    std::vector<std::vector<float>> next{{0.0f}};
    runEngine(*engine, next, 1);
    EXPECT_GT(engine->getGainReductionDb(), 0.0f);
}

TEST(OptoEngine, PeakReductionEnds)
{
    // At 0 the sidechain is 80 dB down: even full scale does not reach the knee.
    auto off = makeEngine({0.0f});
    std::vector<std::vector<float>> full{makeSine(48000, 48000.0, 440.0, 1.0),
                                         makeSine(48000, 48000.0, 440.0, 1.0)};
    runEngine(*off, full, 512);
    // Exact equality holds because below the knee the target is exactly zero and the envelopes
    // never leave it.
    EXPECT_EQ(off->getGainReductionDb(), 0.0f);

    // At 100 (+38 dB) a -30 dBFS sine is compressed, at 50 (+5.3 dB) it is not.
    for (float dial : {50.0f, 100.0f})
    {
        auto engine = makeEngine({dial});
        // This is about -33 dB RMS. Dial 50 brings it to about -28 dB, under the -24 dB threshold;
        // dial 100 brings it to about +5 dB before any reduction.
        std::vector<std::vector<float>> x{makeSine(48000, 48000.0, 440.0, 0.0316)};
        runEngine(*engine, x, 512);
        if (dial == 100.0f)
        {
            EXPECT_GT(engine->getGainReductionDb(), 10.0f);
        }
        else
        {
            EXPECT_EQ(engine->getGainReductionDb(), 0.0f);
        }
    }
}

TEST(OptoEngine, ReductionNeverExceedsSixtyDb)
{
    OptoSettings s{100.0f, true};
    auto engine = makeEngine(s);
    // Peaks 100 dB above full scale push the curve far past 60 dB, so only the cap can hold the
    // reading.
    std::vector<std::vector<float>> x{makeSine(48000 * 2, 48000.0, 200.0, 1.0e5)};
    float highest = 0.0f;
    for (int start = 0; start + 512 <= 48000 * 2; start += 512)
    {
        // One block per call lets the reading be checked after each block, so an overshoot on the
        // way up would be seen.
        std::vector<std::vector<float>> slice{{x[0].begin() + start, x[0].begin() + start + 512}};
        runEngine(*engine, slice, 512);
        highest = std::max(highest, engine->getGainReductionDb());
    }
    EXPECT_LE(highest, 60.0f);
    EXPECT_GT(highest, 59.0f);
}

TEST(OptoEngine, DcOffsetLeavesTheWetPathButStaysInTheDryShare)
{
    for (float mix : {100.0f, 50.0f})
    {
        OptoSettings s{0.0f};
        s.mixPercent = mix;
        auto engine = makeEngine(s);
        std::vector<std::vector<float>> x{std::vector<float>(48000 * 2, 0.5f)};
        runEngine(*engine, x, 512);
        // The wet share of a constant decays to zero within the two seconds, leaving the dry
        // share: 0.25 at a mix of 50.
        EXPECT_NEAR(x[0].back(), 0.5f * (1.0f - mix / 100.0f), 1e-4f) << mix;
    }
}

TEST(OptoEngine, MixZeroIsTheInputTimesTheTrimWhileTheDetectorRuns)
{
    OptoSettings s{90.0f};
    s.mixPercent = 0.0f;
    s.outputTrimDb = -6.0f;
    auto engine = makeEngine(s);
    const auto input = makeBursts(48000, 48000.0, 3);
    std::vector<std::vector<float>> x{input};
    runEngine(*engine, x, 512);
    const double trim = std::pow(10.0, -6.0 / 20.0);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ(x[0][i], (float)(input[i] * trim)) << i;
    // The detector is fed before the mix, so the reading moves although nothing compressed is
    // heard.
    EXPECT_GT(engine->getGainReductionDb(), 1.0f);
}

TEST(OptoEngine, MonoEqualsStereoWithIdenticalChannels)
{
    for (float link : {0.0f, 100.0f})
    {
        OptoSettings s{80.0f};
        s.stereoLinkPercent = link;
        auto mono = makeEngine(s);
        auto stereo = makeEngine(s);
        const auto input = makeBursts(48000, 48000.0, 5);
        std::vector<std::vector<float>> m{input}, st{input, input};
        runEngine(*mono, m, 512);
        runEngine(*stereo, st, 512);
        // Compared byte for byte: with equal levels the link adds exactly zero, so both paths must
        // do the same arithmetic.
        EXPECT_EQ(std::memcmp(m[0].data(), st[0].data(), input.size() * sizeof(float)), 0) << link;
        EXPECT_EQ(std::memcmp(m[0].data(), st[1].data(), input.size() * sizeof(float)), 0) << link;
        EXPECT_EQ(mono->getGainReductionDb(), stereo->getGainReductionDb());
        // Mono touches only channel 0's state.
        EXPECT_EQ(mono->meanSquare[1], 0.0);
        EXPECT_EQ(mono->fastEnvelopeDb[1], 0.0);
    }
}

TEST(OptoEngine, StereoLinkMovesTheQuietChannelTowardTheLoudOne)
{
    // Left loud, right 30 dB quieter: linked, the right channel gets the left's reduction.
    double rightChangeDb[2];
    const float links[] = {0.0f, 100.0f};
    for (int k = 0; k < 2; ++k)
    {
        OptoSettings s{70.0f};
        s.stereoLinkPercent = links[k];
        auto engine = makeEngine(s);
        // At dial 70 the right channel is only about 1.6 dB over the threshold, so on its own it
        // loses well under 1 dB. The left one settles near 16 dB of reduction.
        const auto right = makeSine(48000 * 2, 48000.0, 330.0, 0.0158);
        std::vector<std::vector<float>> x{makeSine(48000 * 2, 48000.0, 440.0, 0.5), right};
        runEngine(*engine, x, 512);
        // Only the second half is measured, after the attack has passed.
        rightChangeDb[k] = rmsDb(x[1], 48000, 96000) - rmsDb(right, 48000, 96000);
        if (k == 1)
        {
            EXPECT_NEAR(engine->channelGainReductionDb[0], engine->channelGainReductionDb[1], 1e-12);
        }
    }
    EXPECT_GT(rightChangeDb[0], -1.0);
    EXPECT_LT(rightChangeDb[1], -8.0);
}

TEST(OptoEngine, StaysFiniteAndFreeOfDenormalsThroughSilenceNoiseAndJumps)
{
    for (double rate : {8000.0, 48000.0, 192000.0})
    {
        auto engine = makeEngine({100.0f, true, 100.0f, 18.0f}, rate);
        juce::Random random(7);
        const int slice = 512;
        std::vector<float> left((size_t)slice), right((size_t)slice);
        const int blocks = (int)(rate * 40.0 / slice);
        for (int b = 0; b < blocks; ++b)
        {
            const double t = (double)b * slice / rate;
            // Noise runs from 0 to 5 s and from 20 to 25 s, with silence in between and up to 40
            // s. Each silence is long enough for the decaying states to reach the subnormal range.
            const bool noise = t < 5.0 || (t > 20.0 && t < 25.0);
            for (int i = 0; i < slice; ++i)
            {
                left[(size_t)i] = noise ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
                right[(size_t)i] = noise ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
            }
            // The settings keep jumping through the final silence, so the decay is checked under
            // changing parameters too.
            if (t > 20.0 && b % 7 == 0)
                loadSettings(*engine,
                             {random.nextFloat() * 100.0f, random.nextBool(), random.nextFloat() * 100.0f,
                              random.nextFloat() * 36.0f - 18.0f, random.nextFloat() * 100.0f,
                              random.nextFloat() * 100.0f, random.nextFloat() * 1000.0f});
            float* pointers[2] = {left.data(), right.data()};
            juce::AudioBuffer<float> view(pointers, 2, slice);
            engine->process(view);
            for (int i = 0; i < slice; ++i)
                ASSERT_TRUE(std::isfinite(left[(size_t)i]) && std::isfinite(right[(size_t)i]))
                    << rate << " " << t;
            ASSERT_TRUE(std::isfinite(engine->getGainReductionDb()));
            ASSERT_FALSE(hasSubnormalState(*engine)) << rate << " " << t;
        }
        // After the last silence the detector has decayed to nothing.
        EXPECT_LT(engine->meanSquare[0], 1e-300) << rate;
        EXPECT_EQ(engine->feedbackSample[1], 0.0) << rate;
    }
}

TEST(OptoEngine, RecoversFromNonFiniteInput)
{
    auto engine = makeEngine({80.0f});
    std::vector<std::vector<float>> bad{makeBursts(512, 48000.0, 1), makeBursts(512, 48000.0, 2)};
    // A NaN that got into a recursive state would stay there for good. The next buffer must be
    // finite throughout; the output of the bad one is not checked.
    bad[0][100] = std::numeric_limits<float>::quiet_NaN();
    bad[1][200] = std::numeric_limits<float>::infinity();
    runEngine(*engine, bad, 512);

    std::vector<std::vector<float>> good{makeBursts(4096, 48000.0, 3), makeBursts(4096, 48000.0, 4)};
    runEngine(*engine, good, 512);
    for (const auto& channel : good)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(engine->getGainReductionDb()));
}

TEST(OptoEngine, ProcessAllocatesNothing)
{
    auto engine = makeEngine({80.0f});
    std::vector<std::vector<float>> x{makeBursts(48000, 48000.0, 1), makeBursts(48000, 48000.0, 2)};
    std::vector<std::vector<float>> mono{makeBursts(4800, 48000.0, 3)};
    // Created after the engine and the signals, so that only processing and settings changes are
    // counted.
    const ScopedAllocationCounter counter;
    runEngine(*engine, x, 512);
    loadSettings(*engine, {10.0f, true, 90.0f, 3.0f, 30.0f, 20.0f, 5.0f});
    runEngine(*engine, x, 512);
    // Switches the running stereo engine to mono with an odd slice length, which must not allocate
    // either.
    runEngine(*engine, mono, 333);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(OptoEngine, EmptyBufferChangesNothing)
{
    auto engine = makeEngine({80.0f});
    std::vector<std::vector<float>> x{makeBursts(2000, 48000.0, 1), makeBursts(2000, 48000.0, 2)};
    runEngine(*engine, x, 512);
    const float reading = engine->getGainReductionDb();
    const double fast = engine->fastEnvelopeDb[0], feedback = engine->feedbackSample[1];
    // New settings are waiting, so an engine that did any work on the empty buffers would be
    // likely to move its state.
    loadSettings(*engine, {0.0f, true, 0.0f});

    float sample = 0.25f;
    float* pointers[1] = {&sample};
    // One channel without samples, then one sample without channels: both kinds of empty buffer
    // are covered.
    juce::AudioBuffer<float> noSamples(pointers, 1, 0);
    engine->process(noSamples);
    juce::AudioBuffer<float> noChannels(pointers, 0, 1);
    engine->process(noChannels);

    EXPECT_EQ(engine->getGainReductionDb(), reading);
    EXPECT_EQ(engine->fastEnvelopeDb[0], fast);
    EXPECT_EQ(engine->feedbackSample[1], feedback);
    EXPECT_EQ(sample, 0.25f);
}

TEST(OptoEngine, PrepareTakesAnUnusableRateAs48000AndResets)
{
    // NaN compares false with every number, so a test for rate <= 0 alone would let it through.
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()})
    {
        OptoEngine engine;
        // A first run at 44100 Hz leaves another rate and a non-zero reduction behind, so the
        // checks below cannot pass on initial values.
        engine.prepare({44100.0, 512, 2});
        std::vector<std::vector<float>> x{makeSine(4800, 44100.0, 440.0, 0.9)};
        runEngine(engine, x, 512);
        ASSERT_GT(engine.getGainReductionDb(), 0.0f);
        engine.prepare({rate, 512, 2});
        EXPECT_EQ(engine.sampleRate, 48000.0);
        EXPECT_EQ(engine.getGainReductionDb(), 0.0f);
        EXPECT_EQ(engine.fastEnvelopeDb[0], 0.0);
    }
}

/*
 * Tests the vocal leveler (gate, leveling, limiter, optional look-ahead path) and the curves and
 * sliding-minimum smoother it is built on. VoxReference recomputes the whole chain sample by
 * sample in plain double arithmetic, and the comparison test feeds it and the leveler the same
 * noise bursts, slice by slice, then compares audio and meters. The other tests pin down single
 * properties such as delay, ceiling, crossfade, reset state and allocation, often by reading the
 * leveler's state directly. Signals come from seeded generators, so the runs are repeatable, and
 * processing is in place, so tests that need the input keep a copy.
 */
#include "dsp/VoxLeveler.h"
#include "dsp/EngineSettings.h"
#include "support/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The settings go in before prepare, and callers rely on the controls then standing at these
// values instead of gliding towards them; VoxReference::reset assumes the same start.
std::unique_ptr<VoxLeveler> makeLeveler(const VoxSettings& s, double rate = 48000.0)
{
    auto leveler = std::make_unique<VoxLeveler>();
    loadSettings(*leveler, s);
    leveler->prepare({rate, 512, 2});
    return leveler;
}

// The sliding-minimum average computed the slow way: keep the last W + 1
// values and the last W + 1 minima and scan them.
struct NaiveSmoother
{
    // The minima start as W + 1 ones, meaning no reduction. With W = 4 a first push of 0.5
    // averages 1, 1, 1, 1, 0.5 and returns 0.9.
    explicit NaiveSmoother(int w) : window(w), minima((size_t)w + 1, 1.0) {}

    double push(double v)
    {
        values.push_back(v);
        if ((int)values.size() > window + 1)
            values.pop_front();
        // Each value stays in the window for W + 1 pushes. After W further pushes all the averaged
        // minima are therefore at or below it, so audio delayed by W samples never gets a higher
        // gain than it asked for.
        minima.push_back(*std::min_element(values.begin(), values.end()));
        minima.pop_front();
        const double mean = std::accumulate(minima.begin(), minima.end(), 0.0) / (window + 1);
        return std::min(1.0, std::max(0.0, mean));
    }

    int window;
    std::deque<double> values;
    std::deque<double> minima;
};

// A literal evaluation of the leveler, written from its formulas with pow and
// log10, against which the class is checked.
struct VoxReference
{
    // The window is 12 ms in whole samples and at least 1: 44100 * 0.012 = 529.2 gives 529. The
    // rings below hold exactly w entries, which makes their delay w samples.
    explicit VoxReference(double rate)
        : fs(rate), w(std::max(1, (int)std::lround(rate * 0.012))), gainSmoother(w), combinedSmoother(w)
    {
        for (auto& ring : boosted)
            ring.assign((size_t)w, 0.0);
        for (auto& ring : input)
            ring.assign((size_t)w, 0.0f);
        gateRing.assign((size_t)w, 0.0);
    }

    // Adds up to a quarter of the amount, fading out towards 36: 18 becomes 18 + 4.5 * 0.5 =
    // 20.25, while 0 and 36 stay as they are.
    static double amountCurve(double a)
    {
        a = std::min(36.0, std::max(0.0, a));
        return std::min(36.0, a + 0.25 * a * (1.0 - a / 36.0));
    }
    static double toGain(double db) { return std::pow(10.0, 0.05 * db); }
    // The floor of 1e-12 keeps the logarithm finite, so silence reads as -240 dB.
    static double toDb(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }
    // Step fraction of a one-pole filter, which covers about 63% of the distance to its target in
    // the given time. For 10 ms at 48 kHz it is 1 - exp(-1/480), about 0.0021.
    double k(double seconds) const { return 1.0 - std::exp(-1.0 / (seconds * fs)); }

    // Puts the fade and the three smoothed controls at their targets. Envelopes, rings and
    // smoothers are left alone, so this is meant for a newly constructed object.
    void reset(const VoxSettings& s)
    {
        fade = s.smoothEnabled ? 1.0 : 0.0;
        amount = amountCurve(-s.compDb);
        gainDb = std::min(0.0, std::max(-36.0, (double)s.gainDb));
        mix = std::min(1.0, std::max(0.0, s.mixPercent / 100.0));
    }

    // Overwrites x in place and carries all state over to the next call, so slices must be passed
    // in order. The targets are fixed for one call; the controls approach them sample by sample.
    void process(std::vector<std::vector<float>>& x, int start, int n, const VoxSettings& s, bool bypassed)
    {
        const int channels = (int)x.size();
        const double amountTarget = amountCurve(-s.compDb);
        const double gainTarget = std::min(0.0, std::max(-36.0, (double)s.gainDb));
        const double mixTarget = std::min(1.0, std::max(0.0, s.mixPercent / 100.0));
        const double fadeTarget = s.smoothEnabled ? 1.0 : 0.0, step = 1.0 / (0.005 * fs);

        for (int i = start; i < start + n; ++i)
        {
            amount += (amountTarget - amount) * k(0.005);
            gainDb += (gainTarget - gainDb) * k(0.005);
            mix += (mixTarget - mix) * k(0.005);

            // Mono input is copied into both entries, so later code can read xs[1] without a
            // channel check.
            double xs[2];
            for (int c = 0; c < 2; ++c)
                xs[c] = x[(size_t)std::min(c, channels - 1)][(size_t)i];

            for (int c = 0; c < channels; ++c)
                inputMs[c] += (xs[c] * xs[c] - inputMs[c]) * k(0.010);
            // The louder channel sets the level for both, so the two channels share one gain and
            // the stereo image does not shift.
            const double m = channels == 2 ? std::max(inputMs[0], inputMs[1]) : inputMs[0];
            const double level = toDb(std::sqrt(m));
            // At -79 dB or below the gate is off. Above that, each dB under the threshold asks for
            // 1.5 dB of reduction, up to 60: a level of -30 against a threshold of -20 gives 15
            // dB.
            const double gateTarget = s.gateThresholdDb <= -79.0f
                                          ? 0.0
                                          : std::min(60.0, std::max(0.0, 1.5 * (s.gateThresholdDb - level)));
            // gate is a reduction in dB, so a falling value means opening. It opens with 3 ms and
            // closes with 100 ms, which lets speech onsets through quickly.
            gate += (gateTarget - gate) * (gate > gateTarget ? k(0.003) : k(0.1));
            const double gateGain = toGain(-gate);

            // The second detector listens after the gate, so the leveler does not react to sound
            // the gate has removed. The gate must be updated first.
            for (int c = 0; c < channels; ++c)
                gatedMs[c] += (std::pow(xs[c] * gateGain, 2.0) - gatedMs[c]) * k(0.010);
            const double mg = channels == 2 ? std::max(gatedMs[0], gatedMs[1]) : gatedMs[0];

            const double boost = toGain(amount);
            // For a sine, sqrt(2 * mg) is its peak, so a full-scale sine gives l equal to the
            // amount. Silence or an amount of 0 gives l = 0 and hence a target of 0.
            const double l = toDb((boost - 1.0) * std::sqrt(2.0 * mg) + 1.0);
            // The exponential term adds up to 1 dB, growing smoothly from 0: l = 2 gives 2 + 0.63
            // = 2.63 dB.
            const double target = std::min(60.0, l - (std::exp(-0.5 * l) - 1.0));

            // r measures how far the slow envelope has caught up with its 35% share of the fast
            // one. After a short peak r is near 0 and the release takes 60 ms; with fast = 20 and
            // slow = 7, r is 1 and it takes 240 ms. The floor of 1 avoids dividing by a vanishing
            // envelope.
            const double r = std::min(1.0, std::max(0.0, slow / (0.35 * std::max(1.0, fast))));
            const double release = 1.0 - std::exp(-1.0 / ((0.06 + 0.18 * r) * fs));
            fast += (target - fast) * (target > fast ? k(0.008) : release);
            // The slow envelope follows the already updated fast one, capped by the target, so it
            // starts to fall as soon as the target does.
            const double slowTarget = 0.35 * std::min(fast, target);
            slow += (slowTarget - slow) * (slowTarget > slow ? k(0.4) : k(0.6));
            // The larger envelope wins: fast handles the onset, and slow holds a remainder once
            // fast has dropped below it.
            const double d = std::max(fast, slow), y = toGain(-d);

            double b[2];
            for (int c = 0; c < 2; ++c)
                b[c] = xs[c] * boost * gateGain;
            // The floor of 1e-12 prevents a division by zero in silence. With a peak of 3.996 the
            // wanted limiter gain is 0.999 / 3.996 = 0.25.
            const double p = std::max({std::abs(b[1]), std::abs(b[0]), 1e-12});
            const double t = std::min(1.0, 0.999 / p);
            // The limiter drops to a lower gain at once, so no sample passes above the ceiling,
            // and recovers with 50 ms.
            limiter = limiter > t ? t : limiter + (t - limiter) * k(0.05);
            // Taking the smaller gain instead of the product lets the leveler's reduction count
            // towards the limiting. The limiter only adds what the leveler has not already taken
            // off.
            const double z = std::min(std::min(1.0, std::max(0.0, limiter)), y);

            // Both smoothers are pushed on every sample, even while the direct path is heard, so a
            // later switch finds their history filled.
            const double s1 = gainSmoother.push(y), s2 = combinedSmoother.push(z), a = std::min(s1, s2);
            // The fade moves by at most 1 / (0.005 * fs) per sample, which is 1/240 at 48 kHz, and
            // lands on its target without overshooting.
            fade += std::min(step, std::max(-step, fadeTarget - fade));
            const double f = fade;
            // Each ring is read before it is overwritten at the same index, so the value read is w
            // samples old. Swapping the two steps would remove the delay.
            const double gd = gateRing[(size_t)index];
            gateRing[(size_t)index] = gate;
            const double go = toGain(gainDb);

            for (int c = 0; c < channels; ++c)
            {
                const double bd = boosted[c][(size_t)index], xd = input[c][(size_t)index];
                boosted[c][(size_t)index] = b[c];
                input[c][(size_t)index] = (float)xs[c];
                // Bypass still blends the present and the delayed input, so it keeps the delay of
                // the selected path. In the normal case each path mixes its wet signal with the
                // dry signal of the same age; mixing different ages would cause comb filtering.
                const double out = bypassed ? (1.0 - f) * xs[c] + f * xd
                                            : (1.0 - f) * (b[c] * z * go * mix + xs[c] * (1.0 - mix)) +
                                                  f * (bd * a * go * mix + xd * (1.0 - mix));
                x[(size_t)c][(size_t)i] = (float)out;
            }

            // The meter parts use the same blend as the audio, so they describe what is heard at
            // this sample. The output gain is not counted as reduction.
            levelerPart = (1.0 - f) * d - f * toDb(s1);
            // The limiter is credited with the combined reduction less the leveler's part. On the
            // direct path y = 0.5 and z = 0.25 give about 12 dB combined, 6 dB for the leveler and
            // 6 dB for the limiter.
            limiterPart = std::max(0.0, -(1.0 - f) * toDb(z) - f * toDb(a) - levelerPart);
            gatePart = (1.0 - f) * gate + f * gd;
            index = (index + 1) % w;
        }
    }

    float total() const { return (float)(gatePart + levelerPart + limiterPart); }

    double fs;
    // Must stay declared before the two smoothers: members are initialised in declaration order
    // and the constructor passes w to them.
    int w;
    NaiveSmoother gainSmoother, combinedSmoother;
    std::vector<double> boosted[2];
    std::vector<float> input[2];
    std::vector<double> gateRing;
    int index = 0;
    // The limiter starts at a gain of 1, the gate and envelopes at 0 dB, so nothing is reduced at
    // first.
    double fade = 0.0, limiter = 1.0, inputMs[2]{}, gatedMs[2]{}, gate = 0.0, fast = 0.0, slow = 0.0;
    double amount = 0.0, gainDb = 0.0, mix = 1.0;
    double levelerPart = 0.0, limiterPart = 0.0, gatePart = 0.0;
};

// Noise bursts whose level jumps between -40 and -3 dBFS (times scale) every 25 to
// 125 ms; with pauses, some bursts are followed by 0.7 s at -70 dBFS, long
// enough for the slow envelope to outlast the fast one.
std::vector<float> makeBursts(int samples, double rate, int seed, double scale = 1.0, bool pauses = false)
{
    juce::Random random(seed);
    std::vector<float> out((size_t)samples);
    int left = 0;
    double amplitude = 0.0;
    for (auto& x : out)
    {
        // left starts at 0, so the first sample already draws a burst.
        if (left-- <= 0)
        {
            // The amplitude check keeps one pause from following another at scale 1, since a pause
            // has amplitude 0.0003.
            if (pauses && amplitude > 0.001 && random.nextDouble() < 0.3)
            {
                left = (int)(rate * 0.7);
                amplitude = scale * 0.0003;
            }
            else
            {
                left = (int)(rate * (0.025 + 0.1 * random.nextDouble()));
                amplitude = scale * std::pow(10.0, (-40.0 + 37.0 * random.nextDouble()) / 20.0);
            }
        }
        // Uniform noise between -1 and 1 has an RMS of about 0.577; the factor 1.7 brings that
        // close to 1, so amplitude is roughly the RMS level. Peaks can reach 1.7 times amplitude.
        x = (float)(amplitude * (2.0 * random.nextDouble() - 1.0) * 1.7);
    }
    return out;
}

// Wraps the vectors in a buffer view that owns nothing, so the leveler writes straight into x. The
// channels must have equal lengths; the last slice may be shorter than the others.
void runLeveler(VoxLeveler& leveler, std::vector<std::vector<float>>& x, int slice, bool bypassed = false)
{
    const int n = (int)x[0].size();
    for (int start = 0; start < n; start += slice)
    {
        float* pointers[2] = {x[0].data() + start, x.size() > 1 ? x[1].data() + start : nullptr};
        juce::AudioBuffer<float> view(pointers, (int)x.size(), std::min(slice, n - start));
        leveler.process(view, bypassed);
    }
}

// Stricter than comparing with ==, because 0.0 and -0.0 count as different.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

TEST(VoxCurves, AmountCurveAndConversions)
{
    struct Case
    {
        double requested, expected;
    };
    // The fourth case works out as 9 + 2.25 * 0.75 = 10.6875. The last two lie outside 0 to 36 and
    // are clamped.
    const Case cases[] = {{0.0, 0.0},  {18.0, 20.25}, {36.0, 36.0}, {9.0, 9.0 + 2.25 * 0.75},
                          {-5.0, 0.0}, {50.0, 36.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(levelerAmountCurve(c.requested), c.expected, 1e-12) << c.requested;

    EXPECT_NEAR(voxDbToGain(levelerAmountCurve(36.0)), 63.0957344480193, 1e-9);
    EXPECT_EQ(voxDbToGain(0.0), 1.0);
    EXPECT_NEAR(voxDbToGain(-20.0), 0.1, 1e-15);
    EXPECT_EQ(voxGainToDb(1.0), 0.0);
    EXPECT_NEAR(voxGainToDb(2.0), 6.0205999132796239, 1e-12);
    EXPECT_NEAR(voxGainToDb(0.0), -240.0, 1e-9);
    EXPECT_NEAR(voxGainToDb(1e-13), -240.0, 1e-9);
    EXPECT_NEAR(voxTimeCoefficient(0.010, 48000.0), 1.0 - std::exp(-1.0 / 480.0), 1e-15);
}

TEST(SlidingMinSmoother, MatchesTheSlowComputation)
{
    // The windows include the smallest, 1, and 576, which is longer than a 300-sample run, so its
    // minimum reaches across changes of pattern.
    for (int w : {1, 2, 7, 64, 576})
    {
        SlidingMinSmoother smoother;
        smoother.setWindow(w);
        NaiveSmoother naive(w);
        juce::Random random(w);
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            // Runs of falling, rising and random values, some above 1 to reach the clamp.
            const int phase = (i / 300) % 3;
            const double v = phase == 0   ? 1.2 - (i % 300) / 300.0
                             : phase == 1 ? (i % 300) / 250.0
                                          : random.nextDouble() * 1.1;
            worst = std::max(worst, std::abs(smoother.push(v) - naive.push(v)));
        }
        // Leaves room for the rounding a running sum collects over 20000 pushes, which the naive
        // version avoids by adding afresh.
        EXPECT_LT(worst, 1e-12) << w;
    }
}

TEST(SlidingMinSmoother, ResetStartsFromNoReduction)
{
    SlidingMinSmoother smoother;
    smoother.setWindow(4);
    for (int i = 0; i < 10; ++i)
        smoother.push(0.0);
    smoother.reset();
    // Five minima of 1 are averaged with the first new one.
    EXPECT_DOUBLE_EQ(smoother.push(0.5), (4.0 + 0.5) / 5.0);
    // The values are exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(smoother.runningSum, 4.5);
}

TEST(VoxLeveler, WindowIsTheProcessorsLatencyAtEveryRate)
{
    struct Case
    {
        double rate;
        int expected;
    };
    // Zero, negative and NaN rates fall back to the 48 kHz window. At 10 Hz the 0.12 samples round
    // to 0 and are raised to 1.
    const Case cases[] = {{44100.0, 529},
                          {48000.0, 576},
                          {96000.0, 1152},
                          {192000.0, 2304},
                          {0.0, 576},
                          {-1.0, 576},
                          {std::numeric_limits<double>::quiet_NaN(), 576},
                          {10.0, 1}};
    for (const auto& c : cases)
    {
        VoxLeveler leveler;
        leveler.prepare({c.rate, 512, 2});
        EXPECT_EQ(leveler.windowSamples, c.expected) << c.rate;
        EXPECT_EQ(leveler.windowSamples, lookAheadWindowSamples(c.rate)) << c.rate;
        EXPECT_EQ(leveler.inputDelay[1].size(), (size_t)c.expected);
        EXPECT_EQ(leveler.boostedDelay[0].size(), (size_t)c.expected);
        EXPECT_EQ(leveler.gateDelay.size(), (size_t)c.expected);
    }
}

TEST(VoxLeveler, NeutralSettingLeavesAudioBitIdentical)
{
    for (int channels : {1, 2})
    {
        auto leveler = makeLeveler({});
        std::vector<std::vector<float>> x;
        for (int c = 0; c < channels; ++c)
        {
            auto s = makeBursts(48000 * 3, 48000.0, 1 + c, 1.4);
            // Staying under the limiter's ceiling of 0.999 matters here: a higher peak would be
            // limited and the output could not match the input bit for bit.
            for (auto& v : s)
                v = juce::jlimit(-0.998f, 0.998f, v);
            x.push_back(s);
        }
        const auto input = x;
        runLeveler(*leveler, x, 512);
        for (int c = 0; c < channels; ++c)
            EXPECT_TRUE(sameBits(x[(size_t)c], input[(size_t)c])) << channels;
        EXPECT_EQ(leveler->totalReductionDb.load(), 0.0f);
    }
}

TEST(VoxLeveler, MatchesReferenceEvaluation)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int slice;
        VoxSettings first;
        VoxSettings second; // written half-way through
        bool bypassed = false;
        double scale = 1.0;
        bool pauses = false;
    };
    // The fields are gate threshold, compression, output gain (all in dB), mix in percent and the
    // smooth switch. Compression is written as a negative number: -8.5 asks for an amount of 8.5
    // before the curve.
    const VoxSettings podcast{-46.0f, -8.5f, -2.0f, 100.0f, true};
    const VoxSettings direct{-50.0f, -12.0f, -3.0f, 100.0f, false};
    const VoxSettings heavy{-30.0f, -36.0f, 0.0f, 60.0f, true};
    const VoxSettings gateOnly{-20.0f, 0.0f, -6.0f, 100.0f, false};
    const VoxSettings loud{-80.0f, -24.0f, 0.0f, 100.0f, false};

    // Where the two settings differ, the switch checks control smoothing and the path crossfade.
    // The last case also uses slices of 1000 samples, more than the 512 given to prepare.
    const Case cases[] = {
        {"direct", 2, 48000.0, 512, direct, direct},
        {"direct with pauses", 2, 48000.0, 512, direct, direct, false, 1.0, true},
        {"smooth with pauses", 1, 44100.0, 512, podcast, podcast, false, 1.0, true},
        {"podcast, smooth", 2, 48000.0, 512, podcast, podcast},
        {"heavy, parallel, smooth", 2, 44100.0, 300, heavy, heavy},
        {"gate only", 2, 48000.0, 512, gateOnly, gateOnly},
        {"limiter", 2, 48000.0, 512, loud, loud, false, 3.0},
        {"limiter, smooth", 1, 48000.0, 512, {-80.0f, -24.0f, 0.0f, 100.0f, true}, loud, false, 3.0},
        {"mono direct", 1, 48000.0, 128, direct, direct},
        {"smooth switched on", 2, 48000.0, 512, direct, podcast},
        {"smooth switched off", 2, 48000.0, 100, heavy, direct},
        {"bypassed, smooth", 2, 48000.0, 512, podcast, podcast, true},
        {"bypassed, smooth switched off", 1, 48000.0, 512, heavy, direct, true},
        {"96 kHz, long slices", 2, 96000.0, 1000, podcast, heavy},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cases with pauses run for 4 s, so that several 0.7 s pauses can fit.
        const int n = (int)(c.rate * (c.pauses ? 4.0 : 1.5));
        std::vector<std::vector<float>> signal;
        for (int ch = 0; ch < c.channels; ++ch)
            signal.push_back(makeBursts(n, c.rate, 21 + ch, c.scale, c.pauses));
        auto expected = signal;

        auto leveler = makeLeveler(c.first, c.rate);
        VoxReference reference(c.rate);
        reference.reset(c.first);

        float maxError = 0.0f, maxMeterError = 0.0f, highestTotal = 0.0f;
        for (int start = 0; start < n; start += c.slice)
        {
            // Both sides switch at the first slice that starts in the second half, so the change
            // lands on the same sample for each.
            const auto& s = start < n / 2 ? c.first : c.second;
            loadSettings(*leveler, s);
            const int count = std::min(c.slice, n - start);
            float* pointers[2] = {signal[0].data() + start,
                                  c.channels > 1 ? signal[1].data() + start : nullptr};
            juce::AudioBuffer<float> view(pointers, c.channels, count);
            leveler->process(view, c.bypassed);
            reference.process(expected, start, count, s, c.bypassed);
            // The meters are read once per slice, so they are compared with the reference's values
            // for the slice's last sample.
            maxMeterError =
                std::max({maxMeterError, std::abs(leveler->totalReductionDb.load() - reference.total()),
                          std::abs(leveler->levelerReductionDb.load() - (float)reference.levelerPart)});
            highestTotal = std::max(highestTotal, reference.total());
        }
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                maxError = std::max(
                    maxError, std::abs(signal[(size_t)ch][(size_t)i] - expected[(size_t)ch][(size_t)i]));

        EXPECT_LT(maxError, 2e-6f);
        EXPECT_LT(maxMeterError, 1e-3f);
        // Guards against a case that passes merely because nothing was reduced.
        EXPECT_GT(highestTotal, 1.0f) << "the case should reduce";
    }
}

TEST(VoxLeveler, SmoothPathDelaysByExactlyTheWindow)
{
    // Neutral and smooth on: the output is the input W samples late, bit for bit;
    // bypassed with heavy settings: the same; bypassed with smooth off: the input itself.
    struct Case
    {
        double rate;
        VoxSettings settings;
        bool bypassed;
        int expectedDelay;
    };
    const VoxSettings neutralSmooth{-80.0f, 0.0f, 0.0f, 100.0f, true};
    const VoxSettings heavySmooth{-30.0f, -36.0f, -12.0f, 40.0f, true};
    const VoxSettings heavyDirect{-30.0f, -36.0f, -12.0f, 40.0f, false};
    const Case cases[] = {{44100.0, neutralSmooth, false, 529},  {48000.0, neutralSmooth, false, 576},
                          {96000.0, neutralSmooth, false, 1152}, {48000.0, heavySmooth, true, 576},
                          {44100.0, heavySmooth, true, 529},     {48000.0, heavyDirect, true, 0}};
    for (const auto& c : cases)
    {
        auto leveler = makeLeveler(c.settings, c.rate);
        // Ties the delays written in the table to the window function, so that the two cannot
        // drift apart unnoticed.
        ASSERT_EQ(c.expectedDelay == 0 ? 0 : lookAheadWindowSamples(c.rate), c.expectedDelay);
        std::vector<std::vector<float>> x{makeBursts(20000, c.rate, 4, 0.9),
                                          makeBursts(20000, c.rate, 5, 0.9)};
        const auto input = x;
        runLeveler(*leveler, x, 480, c.bypassed);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < x[ch].size(); ++i)
            {
                // The first samples are zeros because the delay lines start empty. Testing i first
                // also keeps the unsigned subtraction from wrapping.
                const float expected =
                    i < (size_t)c.expectedDelay ? 0.0f : input[ch][i - (size_t)c.expectedDelay];
                ASSERT_EQ(x[ch][i], expected) << c.rate << " ch " << ch << " at " << i;
            }
        if (c.bypassed)
        {
            EXPECT_GT(leveler->levelerReductionDb.load(), 0.0f) << "the stages still run while bypassed";
        }
    }
}

TEST(VoxLeveler, LimiterKeepsTheFullyWetOutputBelowTheCeiling)
{
    for (bool smooth : {false, true})
        for (int channels : {1, 2})
        {
            // Full compression boosts by 36 dB, about 63 times, so the limiter has plenty to do.
            // The ceiling holds for the wet signal, hence the mix of 100.
            auto leveler = makeLeveler({-80.0f, -36.0f, 0.0f, 100.0f, smooth});
            std::vector<std::vector<float>> x;
            for (int c = 0; c < channels; ++c)
                x.push_back(makeBursts(48000 * 2, 48000.0, 8 + c, 4.0));
            x[0][30000] = 1.0f; // a lone full-scale click after a quiet stretch
            runLeveler(*leveler, x, 512);
            float peak = 0.0f;
            for (const auto& ch : x)
                for (float v : ch)
                    peak = std::max(peak, std::abs(v));
            EXPECT_LE(peak, 0.999f) << smooth << channels;
            // The lower bound shows that the output does reach the ceiling region and has not
            // simply been turned down.
            EXPECT_GT(peak, 0.9f) << smooth << channels;
        }
}

TEST(VoxLeveler, GateActsAboveMinus79Db)
{
    // A constant level 10 dB below a -78.9 dB threshold gives a 15 dB target,
    // approached with the 100 ms coefficient; at -79 the gate stays off.
    const double rate = 48000.0;
    const float level = (float)std::pow(10.0, -88.9 / 20.0);
    for (float threshold : {-79.0f, -78.9f})
    {
        auto leveler = makeLeveler({});
        // One second is 100 time constants of the 10 ms level detector, so the level has settled
        // before the threshold changes. Otherwise the gate would first aim for more than 15 dB.
        std::vector<std::vector<float>> settle{std::vector<float>(48000, level)};
        runLeveler(*leveler, settle, 512);
        ASSERT_EQ(leveler->gateReductionDb, 0.0);

        leveler->gateThresholdDb = threshold;
        std::vector<std::vector<float>> x{std::vector<float>(4800, level)};
        runLeveler(*leveler, x, 512);
        // 4800 samples are 100 ms, one time constant, so the gate has covered about 63% of the
        // way: roughly 9.5 dB.
        const double expected =
            threshold <= -79.0f ? 0.0 : 15.0 * (1.0 - std::pow(std::exp(-1.0 / (0.1 * rate)), 4800.0));
        EXPECT_NEAR(leveler->gateReductionDb, expected, 1e-4) << threshold;
        EXPECT_NEAR(leveler->totalReductionDb.load(), expected, 1e-3) << threshold;
    }
}

TEST(VoxLeveler, LoudRightChannelDrivesTheGainOfBoth)
{
    // The left channel is the right one 40 dB down: stereo detection and limiting
    // follow the right channel, so the right output equals a mono run of the right
    // channel and the left gets the very same gain.
    const VoxSettings s{-60.0f, -30.0f, -1.0f, 100.0f, false};
    const auto right = makeBursts(48000 * 2, 48000.0, 12, 2.0);
    std::vector<float> left(right.size());
    for (size_t i = 0; i < right.size(); ++i)
        left[i] = 0.01f * right[i];

    auto stereo = makeLeveler(s);
    std::vector<std::vector<float>> x{left, right};
    runLeveler(*stereo, x, 512);

    auto mono = makeLeveler(s);
    std::vector<std::vector<float>> m{right};
    runLeveler(*mono, m, 512);

    EXPECT_TRUE(sameBits(x[1], m[0]));
    for (size_t i = 0; i < right.size(); ++i)
    {
        // Skips samples near zero so that the divisions stay meaningful. Input and output can be
        // compared at the same index because smooth is off and nothing is delayed.
        if (std::abs(right[i]) > 1e-3f)
        {
            ASSERT_NEAR(x[0][i] / left[i], x[1][i] / right[i], 1e-5 * std::abs(x[1][i] / right[i])) << i;
        }
    }
    EXPECT_EQ(stereo->totalReductionDb.load(), mono->totalReductionDb.load());
}

TEST(VoxLeveler, MixZeroLeavesTheInputWhileTheMetersRun)
{
    // A mix of 0 holds from the first sample because makeLeveler starts the controls at their
    // targets; a glide from another mix would let some wet signal through.
    auto leveler = makeLeveler({-30.0f, -30.0f, -10.0f, 0.0f, false});
    std::vector<std::vector<float>> x{makeBursts(48000, 48000.0, 2), makeBursts(48000, 48000.0, 3)};
    const auto input = x;
    runLeveler(*leveler, x, 512);
    EXPECT_TRUE(sameBits(x[0], input[0]));
    EXPECT_TRUE(sameBits(x[1], input[1]));
    EXPECT_GT(leveler->totalReductionDb.load(), 3.0f);
}

TEST(VoxLeveler, SmoothSwitchCrossfadesLinearlyOverFiveMilliseconds)
{
    // Neutral settings, so the direct path is the input and the look-ahead path the
    // input W samples late; a constant input before a step shows the blend.
    auto leveler = makeLeveler({});
    // One second of 0.5 fills the 576-sample delay line. The 240 samples that follow are fewer
    // than that, so the delayed path still returns 0.5 during the whole fade.
    std::vector<float> steady(48000, 0.5f);
    std::vector<std::vector<float>> warm{steady};
    runLeveler(*leveler, warm, 512);

    leveler->smoothEnabled = true;
    std::vector<std::vector<float>> x{std::vector<float>(240, 0.25f)};
    runLeveler(*leveler, x, 512);
    // Sample i mixes the new 0.25 with the 0.5 of W samples ago by (i + 1) / 240.
    for (int i = 0; i < 240; ++i)
    {
        // For i = 119 the fade is 0.5, so the output is 0.125 + 0.25 = 0.375.
        const double f = std::min(1.0, (i + 1) / 240.0);
        ASSERT_NEAR(x[0][(size_t)i], (1.0 - f) * 0.25 + f * 0.5, 1e-6) << i;
    }
    // The 240 steps of 1/240 may land one rounding short of 1; the next step reaches it.
    EXPECT_NEAR(leveler->crossfade, 1.0, 1e-12);
    std::vector<std::vector<float>> one{std::vector<float>(1, 0.25f)};
    runLeveler(*leveler, one, 512);
    EXPECT_EQ(leveler->crossfade, 1.0);

    leveler->smoothEnabled = false;
    std::vector<std::vector<float>> back{std::vector<float>(120, 0.25f)};
    runLeveler(*leveler, back, 512);
    // 120 steps of 1/240 back from 1 leave the fade half-way.
    EXPECT_NEAR(leveler->crossfade, 0.5, 1e-12);
}

TEST(VoxLeveler, StaysFiniteAndFreeOfDenormalsThroughSilenceNoiseAndJumps)
{
    for (double rate : {8000.0, 48000.0, 192000.0})
    {
        auto leveler = makeLeveler({-40.0f, -36.0f, 0.0f, 100.0f, true}, rate);
        juce::Random random(9);
        const int slice = 512;
        std::vector<float> left((size_t)slice), right((size_t)slice);
        const int blocks = (int)(rate * 30.0 / slice);
        for (int b = 0; b < blocks; ++b)
        {
            const double t = (double)b * slice / rate;
            // Noise for 4 s, silence until 16 s, noise until 20 s, then silence to the end at 30
            // s.
            const bool noise = t < 4.0 || (t > 16.0 && t < 20.0);
            for (int i = 0; i < slice; ++i)
            {
                left[(size_t)i] = noise ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
                right[(size_t)i] = noise ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
            }
            // From 16 s on every fifth block gets new random settings, including the smooth
            // switch, so jumps happen both in noise and in the final silence.
            if (t > 16.0 && b % 5 == 0)
                loadSettings(*leveler,
                             {random.nextFloat() * 80.0f - 80.0f, -36.0f * random.nextFloat(),
                              -36.0f * random.nextFloat(), 100.0f * random.nextFloat(), random.nextBool()});
            float* pointers[2] = {left.data(), right.data()};
            juce::AudioBuffer<float> view(pointers, 2, slice);
            leveler->process(view, b % 11 == 0);
            for (int i = 0; i < slice; ++i)
                ASSERT_TRUE(std::isfinite(left[(size_t)i]) && std::isfinite(right[(size_t)i]))
                    << rate << " " << t;
            ASSERT_TRUE(std::isfinite(leveler->totalReductionDb.load()));
            // Decaying envelopes pass through the subnormal range on their way to 0 unless they
            // are flushed, and arithmetic there can be very slow on many processors.
            const double state[] = {
                leveler->inputMeanSquare[0], leveler->inputMeanSquare[1], leveler->gatedMeanSquare[0],
                leveler->gatedMeanSquare[1], leveler->gateReductionDb,    leveler->fastReductionDb,
                leveler->slowReductionDb,    leveler->limiterGain,        leveler->gainSmoother.runningSum};
            for (double v : state)
                ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << rate << " " << t;
        }
        // The last 10 s of silence are 1000 time constants of the level detector, so its value
        // must have all but vanished.
        EXPECT_LT(leveler->inputMeanSquare[0], 1e-300) << rate;
    }
}

TEST(VoxLeveler, RecoversFromNonFiniteInput)
{
    auto leveler = makeLeveler({-40.0f, -20.0f, 0.0f, 100.0f, true});
    std::vector<std::vector<float>> bad{makeBursts(512, 48000.0, 1), makeBursts(512, 48000.0, 2)};
    // A single infinite sample in one channel is enough, since detection and gain are shared by
    // both.
    bad[1][10] = std::numeric_limits<float>::infinity();
    runLeveler(*leveler, bad, 512);

    // After one window the look-ahead path no longer holds anything of the bad block.
    std::vector<std::vector<float>> good{makeBursts(4096, 48000.0, 3), makeBursts(4096, 48000.0, 4)};
    runLeveler(*leveler, good, 512);
    for (const auto& channel : good)
        for (size_t i = 576; i < channel.size(); ++i)
            ASSERT_TRUE(std::isfinite(channel[i])) << i;
    EXPECT_TRUE(std::isfinite(leveler->totalReductionDb.load()));
    // A running sum is the place where damage would last: once it is infinite or NaN, adding and
    // subtracting finite values never brings it back.
    EXPECT_TRUE(std::isfinite(leveler->gainSmoother.runningSum));
}

TEST(VoxLeveler, ProcessAllocatesNothing)
{
    auto leveler = makeLeveler({-40.0f, -20.0f, -3.0f, 80.0f, false});
    std::vector<std::vector<float>> x{makeBursts(48000, 48000.0, 1), makeBursts(48000, 48000.0, 2)};
    std::vector<std::vector<float>> mono{makeBursts(4800, 48000.0, 3)};
    // Counting starts only after the signals and the leveler exist, as building them allocates.
    // The runs below cover both paths, bypass, a change to mono and reset.
    const ScopedAllocationCounter counter;
    runLeveler(*leveler, x, 512);
    loadSettings(*leveler, {-20.0f, -36.0f, 0.0f, 100.0f, true});
    runLeveler(*leveler, x, 512, true);
    runLeveler(*leveler, mono, 333);
    leveler->reset();
    EXPECT_EQ(counter.count(), 0u);
}

TEST(VoxLeveler, EmptyBufferChangesNothing)
{
    auto leveler = makeLeveler({-40.0f, -20.0f, 0.0f, 100.0f, false});
    std::vector<std::vector<float>> x{makeBursts(1000, 48000.0, 1)};
    runLeveler(*leveler, x, 512);
    const float total = leveler->totalReductionDb.load(), leveling = leveler->levelerReductionDb.load();
    const int index = leveler->ringIndex;
    const double fast = leveler->fastReductionDb;
    // With the switch set, a call that advanced the state would move the crossfade away from 0, so
    // the check below would notice it.
    leveler->smoothEnabled = true;

    float sample = 0.5f;
    float* pointers[1] = {&sample};
    juce::AudioBuffer<float> noSamples(pointers, 1, 0);
    leveler->process(noSamples, false);
    juce::AudioBuffer<float> noChannels(pointers, 0, 1);
    leveler->process(noChannels, true);

    EXPECT_EQ(leveler->totalReductionDb.load(), total);
    EXPECT_EQ(leveler->levelerReductionDb.load(), leveling);
    EXPECT_EQ(leveler->ringIndex, index);
    EXPECT_EQ(leveler->fastReductionDb, fast);
    EXPECT_EQ(leveler->crossfade, 0.0);
    EXPECT_EQ(sample, 0.5f);
}

TEST(VoxLeveler, ResetStartsOnTheSelectedPathWithControlsAtTheirTargets)
{
    auto leveler = makeLeveler({-40.0f, -18.0f, -6.0f, 25.0f, false});
    std::vector<std::vector<float>> x{makeBursts(4800, 48000.0, 1)};
    runLeveler(*leveler, x, 512);
    // Changing the switch before reset shows that reset jumps to the new path instead of starting
    // a 5 ms fade. The run before it has moved the state away from its initial values.
    leveler->smoothEnabled = true;
    leveler->reset();
    EXPECT_EQ(leveler->crossfade, 1.0);
    EXPECT_EQ(leveler->smoothedAmountDb, 20.25);
    EXPECT_EQ(leveler->smoothedGainDb, -6.0);
    EXPECT_EQ(leveler->smoothedMix, 0.25);
    EXPECT_EQ(leveler->ringIndex, 0);
    EXPECT_EQ(leveler->totalReductionDb.load(), 0.0f);
    // The window of 576 gives 577 minima, all 1 after a reset.
    EXPECT_EQ(leveler->gainSmoother.runningSum, 577.0);
}

TEST(LookAheadWindow, TwelveMillisecondsInWholeSamples)
{
    // 44100 * 0.012 is 529.2 and rounds to 529; the next three products are whole numbers.
    EXPECT_EQ(lookAheadWindowSamples(44100.0), 529);
    EXPECT_EQ(lookAheadWindowSamples(48000.0), 576);
    EXPECT_EQ(lookAheadWindowSamples(96000.0), 1152);
    EXPECT_EQ(lookAheadWindowSamples(192000.0), 2304);
    EXPECT_EQ(lookAheadWindowSamples(0.0), 576);
    EXPECT_EQ(lookAheadWindowSamples(std::nan("")), 576);
    EXPECT_EQ(lookAheadWindowSamples(10.0), 1);
}

#include "dsp/VoxLeveler.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// 20 / ln 10 and its inverse: dB conversions through the natural exp and log,
// which are cheaper than pow and log10 and as exact in double precision.
constexpr double decibelsPerNeper = 8.6858896380650365530225783783321;
constexpr double nepersPerDecibel = 0.11512925464970228420089957273422;

constexpr double lookAheadSeconds = 0.012;
constexpr double maximumAmountDb = 36.0;
constexpr double maximumReductionDb = 60.0;
constexpr double gateOffAtOrBelowDb = -79.0;
constexpr double gateSlope = 1.5;        // dB of gate reduction per dB below the threshold
constexpr double gateFullBelowDb = 40.0; // below threshold - 40 dB the gate target is at its 60 dB cap
constexpr double slowShare = 0.35;       // the slow envelope follows 35 % of the reduction
constexpr double limiterCeiling = 0.999;

// Gate decisions that are certain without the logarithm: the level lies more
// than 4e-9 dB from the deciding boundary, far beyond the rounding of the log.
constexpr double certainMargin = 1.0e-9;

// The gain of a reduction below this rounds to exactly 1 (reductions are never negative).
constexpr double negligibleDb = 1.0e-16;

constexpr double minimumGain = 1.0e-12; // the -240 dB floor of the level conversions

inline bool glide(double& value, double target, double coefficient) noexcept
{
    const double next = value + (target - value) * coefficient;
    const bool moved = next != value;
    value = next;
    return moved;
}

inline bool settled(double value, double target, double coefficient) noexcept
{
    return value + (target - value) * coefficient == value;
}

inline double reductionToGain(double reductionDb) noexcept
{
    return reductionDb < negligibleDb ? 1.0 : voxDbToGain(-reductionDb);
}

// 1 - exp(-y) for 0 < y <= releaseSeriesLimit, within an ulp like expm1: the
// series stops where the next term falls below half an ulp of the result.
// Grouped in powers of y squared, so that its terms are evaluated side by
// side: it lies on the sample-to-sample path of the release.
constexpr double releaseSeriesLimit = 2.0e-3;
inline double oneMinusExpSmall(double y) noexcept
{
    const double y2 = y * y;
    const double low = 1.0 - y * (1.0 / 2.0);
    const double middle = 1.0 / 6.0 - y * (1.0 / 24.0);
    return y * (low + y2 * (middle + y2 * (1.0 / 120.0)));
}

// Pushes a chunk into the gain and combined smoothers, which move in step (one
// push each per sample since the same reset, and a block as long as the
// average ring), and writes the smaller result of each sample; returns the
// gain smoother's result after the last push. One position serves both rings of both
// smoothers, and a block filling ends a stretch instead of being tested per push.
double pushSmoothers(SlidingMinSmoother::Cursor& gain, SlidingMinSmoother::Cursor& combined,
                     const double* gainValues, const double* combinedValues, double* lookAhead,
                     int count) noexcept
{
    const std::ptrdiff_t length = gain.blockEnd - gain.blockBegin;
    std::ptrdiff_t at = gain.blockAt - gain.blockBegin;
    double* const gainBlock = gain.blockBegin;
    double* const combinedBlock = combined.blockBegin;
    double* const gainAverage = gain.averageBegin;
    double* const combinedAverage = combined.averageBegin;
    double gainPrefix = gain.prefixMinimum, combinedPrefix = combined.prefixMinimum;
    double gainSum = gain.runningSum, combinedSum = combined.runningSum;
    const double averageLength = gain.averageLength;

    for (int done = 0; done < count;)
    {
        const int n = (int)std::min<std::ptrdiff_t>(count - done, length - at);
        for (int j = 0; j < n; ++j, ++at)
        {
            const double g = gainValues[done + j], c = combinedValues[done + j];
            gainPrefix = std::min(gainPrefix, g);
            combinedPrefix = std::min(combinedPrefix, c);
            const double gainMinimum = std::min(gainBlock[at + 1], gainPrefix);
            const double combinedMinimum = std::min(combinedBlock[at + 1], combinedPrefix);
            gainBlock[at] = g;
            combinedBlock[at] = c;
            gainSum += gainMinimum - gainAverage[at];
            combinedSum += combinedMinimum - combinedAverage[at];
            gainAverage[at] = gainMinimum;
            combinedAverage[at] = combinedMinimum;
            // The smaller clamped mean is the clamped mean of the smaller sum:
            // division by a positive length and the clamp never change the order.
            lookAhead[done + j] = std::min(1.0, std::max(0.0, std::min(gainSum, combinedSum) / averageLength));
        }
        done += n;
        if (at == length)
        {
            for (std::ptrdiff_t i = length - 2; i >= 0; --i)
            {
                gainBlock[i] = std::min(gainBlock[i], gainBlock[i + 1]);
                combinedBlock[i] = std::min(combinedBlock[i], combinedBlock[i + 1]);
            }
            at = 0;
            gainPrefix = combinedPrefix = std::numeric_limits<double>::infinity();
        }
    }

    gain.blockAt = gainBlock + at;
    combined.blockAt = combinedBlock + at;
    gain.averageAt = gainAverage + at;
    combined.averageAt = combinedAverage + at;
    gain.prefixMinimum = gainPrefix;
    combined.prefixMinimum = combinedPrefix;
    gain.runningSum = gainSum;
    combined.runningSum = combinedSum;
    return std::min(1.0, std::max(0.0, gainSum / averageLength));
}
} // namespace

double voxTimeCoefficient(double seconds, double sampleRate) noexcept
{
    return -std::expm1(-1.0 / (seconds * sampleRate));
}

double levelerAmountCurve(double amountDb) noexcept
{
    const double a = juce::jlimit(0.0, maximumAmountDb, amountDb);
    return std::min(maximumAmountDb, a + 0.25 * a * (1.0 - a / maximumAmountDb));
}

double voxGainToDb(double gain) noexcept
{
    return decibelsPerNeper * std::log(std::max(gain, 1.0e-12));
}

double voxDbToGain(double decibels) noexcept
{
    return std::exp(nepersPerDecibel * decibels);
}

int lookAheadWindowSamples(double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return std::max(1, (int)std::lround(rate * lookAheadSeconds));
}

void SlidingMinSmoother::setWindow(int windowSamples)
{
    const std::size_t length = (std::size_t)std::max(1, windowSamples) + 1;
    blockRing.assign(length + 1, std::numeric_limits<double>::infinity());
    averageRing.assign(length, 1.0);
    averageLength = (double)length;
    reset();
}

void SlidingMinSmoother::reset() noexcept
{
    // Infinity in the block: before the first values there is nothing to take the minimum of.
    std::fill(blockRing.begin(), blockRing.end(), std::numeric_limits<double>::infinity());
    blockPos = averagePos = 0;
    prefixMinimum = std::numeric_limits<double>::infinity();
    std::fill(averageRing.begin(), averageRing.end(), 1.0);
    runningSum = (double)averageRing.size();
}

struct VoxLeveler::Setup
{
    double amountTarget;
    double gainTarget;
    double mixTarget;
    double gateThreshold;
    bool gateOn;
    double gateOpenAbove; // mean squares at or above: gate target 0
    double gateShutBelow; // mean squares at or below: gate target 60
    double crossfadeTarget;
    double crossfadeStep;
    double controls;
    double meanSquare;
    double gateOpening;
    double gateClosing;
    double levelAttack;
    double slowRising;
    double slowFalling;
    double limiterRelease;
    double releaseShortest; // release coefficient of the 60 ms end
    double releaseLongest;  // and of the 240 ms end
    bool releaseBySeries;   // the release exponent stays small enough for the series
};

VoxLeveler::VoxLeveler()
{
    prepare({48000.0, 512, 2});
}

void VoxLeveler::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    windowSamples = lookAheadWindowSamples(sampleRate);

    for (auto& ring : boostedDelay)
        ring.assign((size_t)windowSamples, 0.0);
    for (auto& ring : inputDelay)
        ring.assign((size_t)windowSamples, 0.0f);
    gateDelay.assign((size_t)windowSamples, 0.0);
    gainHistory.assign(2 * (size_t)windowSamples + 1, 1.0);
    combinedHistory.assign(2 * (size_t)windowSamples + 1, 1.0);

    gainSmoother.setWindow(windowSamples);
    combinedSmoother.setWindow(windowSamples);
    reset();
}

void VoxLeveler::reset()
{
    limiterGain = 1.0;
    gainSmoother.reset();
    combinedSmoother.reset();
    historyPos = 0;
    pushesSinceReset = 0;
    smoothersBehind = false;
    for (auto& ring : boostedDelay)
        std::fill(ring.begin(), ring.end(), 0.0);
    for (auto& ring : inputDelay)
        std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(gateDelay.begin(), gateDelay.end(), 0.0);
    ringIndex = 0;
    crossfade = smoothEnabled.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    for (int c = 0; c < 2; ++c)
        inputMeanSquare[c] = gatedMeanSquare[c] = 0.0;
    gateReductionDb = fastReductionDb = slowReductionDb = 0.0;
    smoothedAmountDb = levelerAmountCurve(-(double)compDb.load(std::memory_order_relaxed));
    smoothedGainDb = juce::jlimit(-36.0, 0.0, (double)gainDb.load(std::memory_order_relaxed));
    smoothedMix = juce::jlimit(0.0, 1.0, mixPercent.load(std::memory_order_relaxed) / 100.0);
    totalReductionDb.exchange(0.0f);
    levelerReductionDb.exchange(0.0f);
}

void VoxLeveler::process(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Decaying detectors would otherwise end as denormals when the owner has not flushed them.
    const juce::ScopedNoDenormals noDenormals;

    const double fs = sampleRate;
    Setup setup;
    setup.amountTarget = levelerAmountCurve(-(double)compDb.load(std::memory_order_relaxed));
    setup.gainTarget = juce::jlimit(-36.0, 0.0, (double)gainDb.load(std::memory_order_relaxed));
    setup.mixTarget = juce::jlimit(0.0, 1.0, mixPercent.load(std::memory_order_relaxed) / 100.0);
    setup.gateThreshold = gateThresholdDb.load(std::memory_order_relaxed);
    setup.gateOn = !(setup.gateThreshold <= gateOffAtOrBelowDb);
    setup.gateOpenAbove = std::pow(10.0, setup.gateThreshold / 10.0) * (1.0 + certainMargin);
    setup.gateShutBelow =
        std::pow(10.0, (setup.gateThreshold - gateFullBelowDb) / 10.0) * (1.0 - certainMargin);
    setup.crossfadeTarget = smoothEnabled.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    setup.crossfadeStep = 1.0 / (0.005 * fs);
    setup.controls = voxTimeCoefficient(0.005, fs);
    setup.meanSquare = voxTimeCoefficient(0.010, fs);
    setup.gateOpening = voxTimeCoefficient(0.003, fs);
    setup.gateClosing = voxTimeCoefficient(0.100, fs);
    setup.levelAttack = voxTimeCoefficient(0.008, fs);
    setup.slowRising = voxTimeCoefficient(0.400, fs);
    setup.slowFalling = voxTimeCoefficient(0.600, fs);
    setup.limiterRelease = voxTimeCoefficient(0.050, fs);
    setup.releaseShortest = -std::expm1(-1.0 / ((0.06 + 0.18 * 0.0) * fs));
    setup.releaseLongest = -std::expm1(-1.0 / ((0.06 + 0.18 * 1.0) * fs));
    setup.releaseBySeries = 1.0 / (0.06 * fs) <= releaseSeriesLimit;

    const bool gliding = !(settled(smoothedAmountDb, setup.amountTarget, setup.controls) &&
                           settled(smoothedGainDb, setup.gainTarget, setup.controls) &&
                           settled(smoothedMix, setup.mixTarget, setup.controls));

    float* const* channels = buffer.getArrayOfWritePointers();
    if (numChannels == 1)
        gliding ? run<1, true>(channels, numSamples, bypassed, setup)
                : run<1, false>(channels, numSamples, bypassed, setup);
    else
        gliding ? run<2, true>(channels, numSamples, bypassed, setup)
                : run<2, false>(channels, numSamples, bypassed, setup);

    // Non-finite input would otherwise stay in the detectors and the smoothers' sums for good.
    const double sum = inputMeanSquare[0] + inputMeanSquare[1] + gatedMeanSquare[0] + gatedMeanSquare[1] +
                       gateReductionDb + fastReductionDb + slowReductionDb + limiterGain + smoothedAmountDb +
                       smoothedGainDb + smoothedMix + gainSmoother.runningSum + combinedSmoother.runningSum;
    if (!std::isfinite(sum))
        reset();
}

void VoxLeveler::catchUpSmoothers() noexcept
{
    // Since a reset, the same pushes give the same state; after more pushes
    // than the history holds, its 2W + 1 values give each of the last W + 1
    // minima its whole window.
    gainSmoother.reset();
    combinedSmoother.reset();
    const int size = (int)gainHistory.size();
    const int n = (int)std::min<std::uint64_t>(pushesSinceReset, (std::uint64_t)size);
    int pos = (historyPos - n + size) % size;
    auto gain = gainSmoother.begin();
    auto combined = combinedSmoother.begin();
    for (int j = 0; j < n; ++j)
    {
        gain.push(gainHistory[(size_t)pos]);
        combined.push(combinedHistory[(size_t)pos]);
        if (++pos == size)
            pos = 0;
    }
    gainSmoother.finish(gain);
    combinedSmoother.finish(combined);
    smoothersBehind = false;
}

// The per-sample steps run as passes over chunks of samples: the detectors
// and gate, the leveling targets (a log and an exp each), the envelopes, the
// leveling gain (an exp) and the output stage. Each state still advances in
// sample order, so the result is the sample-by-sample one; keeping the library
// calls in short loops spares the spilling of every live value around them.
template <int Channels, bool Gliding>
void VoxLeveler::run(float* const* channels, int numSamples, bool bypassed, const Setup& k) noexcept
{
    constexpr int chunk = PassValues::chunk;

    float* out[2] = {channels[0], channels[Channels - 1]};
    const double fs = sampleRate;
    int index = ringIndex;

    double fade = crossfade;
    double limiter = limiterGain;
    double inputMs[2] = {inputMeanSquare[0], inputMeanSquare[1]};
    double gatedMs[2] = {gatedMeanSquare[0], gatedMeanSquare[1]};
    double gate = gateReductionDb;
    double fast = fastReductionDb;
    double slow = slowReductionDb;
    double amountDb = smoothedAmountDb;
    double outputDb = smoothedGainDb;
    double mix = smoothedMix;

    // Gains derived from smoothed values; recomputed only when those move.
    double boost = voxDbToGain(amountDb);
    double outputGain = voxDbToGain(outputDb);
    double gateGain = reductionToGain(gate);
    double reduction = std::max(fast, slow);

    // The last sample's values, for the meters.
    double delayedGate = 0.0, smoothedGain = 1.0, combined = 1.0, lookAheadGain = 1.0;

    auto gainCursor = gainSmoother.begin();
    auto combinedCursor = combinedSmoother.begin();
    double* history[2] = {gainHistory.data(), combinedHistory.data()};
    const int historySize = (int)gainHistory.size();
    int historyAt = historyPos;

    // Per-sample values handed from one pass to the next.
    PassValues at;
    double* boostAt = at.boost;
    double* outputGainAt = at.outputGain;
    double* mixAt = at.mix;
    double* gateAt = at.gate;
    double* gateGainAt = at.gateGain;
    double* levelAt = at.level;
    double* levelingGainAt = at.levelingGain;
    double* decayAt = at.decay;
    double* combinedAt = at.combined;
    double* lookAheadAt = at.lookAhead;
    at.constantBoost = boost;
    at.constantOutputGain = outputGain;
    at.constantMix = mix;

    // The release's denominator parts (see the envelope pass), in units of fs.
    const double shareDenominator = 0.06 * slowShare * fs;
    const double slowKeepRising = 0.18 * fs * (1.0 - k.slowRising);
    const double slowKeepFalling = 0.18 * fs * (1.0 - k.slowFalling);
    const double slowTakeRising = 0.18 * fs * k.slowRising * slowShare;
    const double slowTakeFalling = 0.18 * fs * k.slowFalling * slowShare;
    double releaseDenominator = (0.06 * slowShare * std::max(1.0, fast) + 0.18 * slow) * fs;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min(chunk, numSamples - start);
        float* block[2] = {out[0] + start, out[1] + start};

        // Controls, input detector, gate and gated detector.
        auto glideControls = [&](int i) noexcept
        {
            if constexpr (Gliding)
            {
                if (glide(amountDb, k.amountTarget, k.controls))
                    boost = voxDbToGain(amountDb);
                if (glide(outputDb, k.gainTarget, k.controls))
                    outputGain = voxDbToGain(outputDb);
                glide(mix, k.mixTarget, k.controls);
                boostAt[i] = boost;
                outputGainAt[i] = outputGain;
                mixAt[i] = mix;
            }
            else
                (void)i;
        };
        auto gateStep = [&](double m) noexcept
        {
            double gateTarget = 0.0;
            if (k.gateOn)
            {
                if (m >= k.gateOpenAbove)
                    gateTarget = 0.0;
                else if (m <= k.gateShutBelow)
                    gateTarget = maximumReductionDb;
                else
                    gateTarget = juce::jlimit(0.0, maximumReductionDb,
                                              gateSlope * (k.gateThreshold - voxGainToDb(std::sqrt(m))));
            }
            // A gate at its target stays there; only a moving gate needs a new gain.
            if (gate != gateTarget)
            {
                const double previousGate = gate;
                gate += (gateTarget - gate) * (gate > gateTarget ? k.gateOpening : k.gateClosing);
                if (gate != previousGate)
                    gateGain = reductionToGain(gate);
            }
        };
#if KELTO_VECTOR_MATH_SSE2
        if constexpr (Channels == 2)
        {
            // Both channels' detectors in two double lanes, the same steps;
            // the louder lane is taken as the second when it is greater.
            const __m128d coefficient = _mm_set1_pd(k.meanSquare);
            __m128d input = _mm_setr_pd(inputMs[0], inputMs[1]);
            __m128d gated = _mm_setr_pd(gatedMs[0], gatedMs[1]);
            for (int i = 0; i < count; ++i)
            {
                glideControls(i);
                const __m128d x =
                    _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(block[0] + i), _mm_load_ss(block[1] + i)));
                input = _mm_add_pd(input, _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(x, x), input), coefficient));
                gateStep(k.gateOn ? _mm_cvtsd_f64(_mm_max_sd(_mm_unpackhi_pd(input, input), input)) : 0.0);
                gateAt[i] = gate;
                gateGainAt[i] = gateGain;
                const __m128d g = _mm_mul_pd(x, _mm_set1_pd(gateGain));
                gated = _mm_add_pd(gated, _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(g, g), gated), coefficient));
                levelAt[i] = _mm_cvtsd_f64(_mm_max_sd(_mm_unpackhi_pd(gated, gated), gated));
            }
            _mm_storeu_pd(inputMs, input);
            _mm_storeu_pd(gatedMs, gated);
        }
        else
#endif
            for (int i = 0; i < count; ++i)
            {
                glideControls(i);

                const double x0 = block[0][i];
                const double x1 = block[1][i];

                inputMs[0] += (x0 * x0 - inputMs[0]) * k.meanSquare;
                if constexpr (Channels == 2)
                    inputMs[1] += (x1 * x1 - inputMs[1]) * k.meanSquare;
                gateStep(Channels == 2 && inputMs[1] > inputMs[0] ? inputMs[1] : inputMs[0]);
                gateAt[i] = gate;
                gateGainAt[i] = gateGain;

                const double g0 = x0 * gateGain;
                gatedMs[0] += (g0 * g0 - gatedMs[0]) * k.meanSquare;
                double mg = gatedMs[0];
                if constexpr (Channels == 2)
                {
                    const double g1 = x1 * gateGain;
                    gatedMs[1] += (g1 * g1 - gatedMs[1]) * k.meanSquare;
                    if (gatedMs[1] > mg)
                        mg = gatedMs[1];
                }
                levelAt[i] = mg;
            }

        // Leveling targets, in place of the gated mean squares: the logarithms
        // and exponentials of the whole chunk in vector passes.
        if (!Gliding && boost == 1.0)
            std::fill_n(levelAt, count, 0.0);
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const double b = Gliding ? boostAt[i] : boost;
                levelAt[i] = std::max((b - 1.0) * std::sqrt(2.0 * levelAt[i]) + 1.0, minimumGain);
            }
            vector_math::log(levelAt, levelAt, count);
            for (int i = 0; i < count; ++i)
            {
                levelAt[i] *= decibelsPerNeper;
                decayAt[i] = -0.5 * levelAt[i];
            }
            vector_math::exp(decayAt, decayAt, count);
            for (int i = 0; i < count; ++i)
            {
                const double b = Gliding ? boostAt[i] : boost;
                // L - expm1(-L / 2); near L = 0 the cancellation costs far less than the tolerance.
                const double target = std::min(maximumReductionDb, levelAt[i] - (decayAt[i] - 1.0));
                levelAt[i] = b != 1.0 ? target : 0.0;
            }
        }

        // Program-dependent release, fast and slow envelopes: the leveling reduction.
        // Release slows down while the slow envelope still holds reduction:
        // r = slow / (0.35 max(1, fast)) up to 1 (the slow envelope is never
        // negative). Between the ends the exponent 1 / ((0.06 + 0.18 r) fs) is
        // 0.35 max(1, fast) over the denominator (0.06 0.35 max(1, fast) + 0.18 slow) fs,
        // which each sample prepares for the next with the slow envelope's step
        // written out: slow' = (1 - c) slow + c 0.35 min(fast', target). Only the
        // new fast envelope then waits on the step, not the slow one.
        auto denominatorOf = [&](double fastNow, double slowPart) noexcept
        {
            return shareDenominator * std::max(1.0, fastNow) + slowPart;
        };
        for (int i = 0; i < count; ++i)
        {
            const double target = levelAt[i];
            if (target > fast)
            {
                fast += (target - fast) * k.levelAttack;
            }
            else if (target != fast)
            {
                const double share = slowShare * std::max(1.0, fast);
                double release;
                if (slow == 0.0)
                    release = k.releaseShortest;
                else if (slow >= share)
                    release = k.releaseLongest;
                else
                {
                    const double y = share / releaseDenominator;
                    release = k.releaseBySeries ? oneMinusExpSmall(y) : -std::expm1(-y);
                }
                fast += (target - fast) * release;
            }

            const double nearer = std::min(fast, target);
            const double slowTarget = slowShare * nearer;
            const bool rising = slowTarget > slow;
            const double c = rising ? k.slowRising : k.slowFalling;
            releaseDenominator =
                denominatorOf(fast, (rising ? slowKeepRising : slowKeepFalling) * slow +
                                        (rising ? slowTakeRising : slowTakeFalling) * nearer);
            slow += (slowTarget - slow) * c;
            levelAt[i] = std::max(fast, slow);
        }

        // The leveling gain of each reduction.
        for (int i = 0; i < count; ++i)
            levelingGainAt[i] = -nepersPerDecibel * levelAt[i];
        vector_math::exp(levelingGainAt, levelingGainAt, count);
        for (int i = 0; i < count; ++i)
            if (levelAt[i] < negligibleDb)
                levelingGainAt[i] = 1.0;
        reduction = levelAt[count - 1];

        // Boost, safety limiter, combined and look-ahead gains. While only the
        // direct path sounds, the smoothers are left behind and their inputs recorded.
        const bool directOnly = fade == k.crossfadeTarget && fade == 0.0;
        if (!directOnly && smoothersBehind)
        {
            historyPos = historyAt;
            catchUpSmoothers();
            gainCursor = gainSmoother.begin();
            combinedCursor = combinedSmoother.begin();
        }
        else if (directOnly)
        {
            smoothersBehind = true;
            smoothedGain = lookAheadGain = 1.0; // weighed by a crossfade of 0 in the meters
        }
        // Boosted samples and the limiter's targets, element by element:
        // min(1, 0.999 / p) above the ceiling and 1 below it, as one division
        // (the peak is far above 1e-12 wherever it matters).
        double* const limiterTargetAt = at.limiterTarget;
        for (int i = 0; i < count; ++i)
        {
            const double b = Gliding ? boostAt[i] : boost;
            const double boosted0 = block[0][i] * b * gateGainAt[i];
            const double boosted1 = block[1][i] * b * gateGainAt[i];
            at.boosted[0][i] = boosted0;
            at.boosted[1][i] = boosted1;
            const double peak = std::max(std::abs(boosted1), std::abs(boosted0));
            limiterTargetAt[i] = limiterCeiling / std::max(limiterCeiling, peak);
        }
        for (int i = 0; i < count; ++i)
        {
            const double limiterTarget = limiterTargetAt[i];
            if (limiter > limiterTarget)
                limiter = limiterTarget;
            else
                limiter += (limiterTarget - limiter) * k.limiterRelease;
            // The limiter gain only moves between 1 and targets in 0 .. 1, so it needs no clamp.
            combined = std::min(limiter, levelingGainAt[i]);
            combinedAt[i] = combined;
        }
        for (int done = 0; done < count;)
        {
            const int n = std::min(count - done, historySize - historyAt);
            std::copy_n(levelingGainAt + done, n, history[0] + historyAt);
            std::copy_n(combinedAt + done, n, history[1] + historyAt);
            done += n;
            historyAt = historyAt + n == historySize ? 0 : historyAt + n;
        }
        if (!directOnly)
        {
            smoothedGain =
                pushSmoothers(gainCursor, combinedCursor, levelingGainAt, combinedAt, lookAheadAt, count);
            lookAheadGain = lookAheadAt[count - 1];
        }
        pushesSinceReset += (std::uint64_t)count;

        // Crossfade, rings and output. Settled at either end of
        // the crossfade only one path sounds, and bypassed on the direct path the
        // samples stay as they are.
        const bool settledFade = fade == k.crossfadeTarget;
        if (directOnly)
            bypassed ? outputPass<Channels, Gliding, OutputPath::dry>(block, count, index, delayedGate, fade,
                                                                      at, k)
                     : outputPass<Channels, Gliding, OutputPath::direct>(block, count, index, delayedGate,
                                                                         fade, at, k);
        else if (settledFade && fade == 1.0)
            bypassed ? outputPass<Channels, Gliding, OutputPath::delayedDry>(block, count, index, delayedGate,
                                                                             fade, at, k)
                     : outputPass<Channels, Gliding, OutputPath::delayed>(block, count, index, delayedGate,
                                                                          fade, at, k);
        else
            bypassed ? outputPass<Channels, Gliding, OutputPath::blendDry>(block, count, index, delayedGate,
                                                                           fade, at, k)
                     : outputPass<Channels, Gliding, OutputPath::blend>(block, count, index, delayedGate,
                                                                        fade, at, k);
    }

    // Meters from the last sample.
    const double levelingPart = (1.0 - fade) * reduction - fade * voxGainToDb(smoothedGain);
    const double limiterPart = std::max(0.0, -(1.0 - fade) * voxGainToDb(combined) -
                                                 fade * voxGainToDb(lookAheadGain) - levelingPart);
    const double gatePart = (1.0 - fade) * gate + fade * delayedGate;

    gainSmoother.finish(gainCursor);
    combinedSmoother.finish(combinedCursor);
    historyPos = historyAt;
    ringIndex = index;
    crossfade = fade;
    limiterGain = limiter;
    for (int c = 0; c < Channels; ++c)
    {
        inputMeanSquare[c] = inputMs[c];
        gatedMeanSquare[c] = gatedMs[c];
    }
    gateReductionDb = gate;
    fastReductionDb = fast;
    slowReductionDb = slow;
    smoothedAmountDb = amountDb;
    smoothedGainDb = outputDb;
    smoothedMix = mix;

    levelerReductionDb.store((float)levelingPart, std::memory_order_relaxed);
    totalReductionDb.store((float)(gatePart + levelingPart + limiterPart), std::memory_order_relaxed);
}

template <int Channels, bool Gliding, VoxLeveler::OutputPath Path>
void VoxLeveler::outputPass(float* const* block, int count, int& index, double& delayedGate, double& fade,
                            const PassValues& at, const Setup& k) noexcept
{
    constexpr bool blend = Path == OutputPath::blend || Path == OutputPath::blendDry;
    constexpr bool dry =
        Path == OutputPath::dry || Path == OutputPath::delayedDry || Path == OutputPath::blendDry;
    constexpr bool readsDelay = Path != OutputPath::direct && Path != OutputPath::dry;

    double* boostedRing[2] = {boostedDelay[0].data(), boostedDelay[1].data()};
    float* inputRing[2] = {inputDelay[0].data(), inputDelay[1].data()};
    double* gateRing = gateDelay.data();
    const int window = windowSamples;
    int ri = index;
    double f = fade;
    double gd = delayedGate;

    if constexpr (!blend)
    {
        // One path alone: each stretch up to the rings' end is a plain
        // element-wise pass per channel, the same operations per sample.
        for (int i = 0; i < count;)
        {
            const int n = std::min(count - i, window - ri);
            gd = gateRing[ri + n - 1];
            std::copy_n(at.gate + i, n, gateRing + ri);
            const double* const go = Gliding ? at.outputGain + i : nullptr;
            const double* const w = Gliding ? at.mix + i : nullptr;
            const double* const z = at.combined + i;
            const double* const a = at.lookAhead + i; // filled only off the direct path
            const double constantGo = at.constantOutputGain, constantW = at.constantMix;
            for (int c = 0; c < Channels; ++c)
            {
                float* const out = block[c] + i;
                const double* const boosted = at.boosted[c] + i;
                double* const boostedAt = boostedRing[c] + ri;
                float* const inputAt = inputRing[c] + ri;
                for (int j = 0; j < n; ++j)
                {
                    const float input = out[j];
                    const double x = input;
                    const double gain = Gliding ? go[j] : constantGo;
                    const double mix = Gliding ? w[j] : constantW;
                    const double dryShare = 1.0 - mix;
                    double boostedDelayed = 0.0;
                    float inputDelayed = 0.0f;
                    if constexpr (readsDelay)
                    {
                        boostedDelayed = boostedAt[j];
                        inputDelayed = inputAt[j];
                    }
                    boostedAt[j] = boosted[j];
                    inputAt[j] = input;
                    if constexpr (Path == OutputPath::direct)
                        out[j] = (float)(boosted[j] * z[j] * gain * mix + x * dryShare);
                    else if constexpr (Path == OutputPath::delayed)
                        out[j] =
                            (float)(boostedDelayed * a[j] * gain * mix + (double)inputDelayed * dryShare);
                    else if constexpr (Path == OutputPath::delayedDry)
                        out[j] = inputDelayed;
                }
            }
            i += n;
            ri += n;
            if (ri == window)
                ri = 0;
        }
        index = ri;
        delayedGate = gd;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        if constexpr (blend)
            f += std::min(k.crossfadeStep, std::max(-k.crossfadeStep, k.crossfadeTarget - f));

        gd = gateRing[ri];
        gateRing[ri] = at.gate[i];

        const double go = Gliding ? at.outputGain[i] : at.constantOutputGain;
        const double w = Gliding ? at.mix[i] : at.constantMix;
        const double z = at.combined[i];
        const double a = readsDelay ? at.lookAhead[i] : 1.0; // filled only off the direct path
        const double dryShare = 1.0 - w;

        for (int c = 0; c < Channels; ++c)
        {
            const float input = block[c][i];
            const double x = input;
            const double boosted = at.boosted[c][i];

            double boostedDelayed = 0.0, inputDelayed = 0.0;
            if constexpr (readsDelay)
            {
                boostedDelayed = boostedRing[c][ri];
                inputDelayed = inputRing[c][ri];
            }
            boostedRing[c][ri] = boosted;
            inputRing[c][ri] = input;

            if constexpr (Path == OutputPath::direct)
                block[c][i] = (float)(boosted * z * go * w + x * dryShare);
            else if constexpr (Path == OutputPath::delayed)
                block[c][i] = (float)(boostedDelayed * a * go * w + inputDelayed * dryShare);
            else if constexpr (Path == OutputPath::delayedDry)
                block[c][i] = (float)inputDelayed;
            else if constexpr (blend)
            {
                double result;
                if constexpr (dry)
                    result = f == 0.0 ? x : f == 1.0 ? inputDelayed : (1.0 - f) * x + f * inputDelayed;
                else
                {
                    const double direct = f == 1.0 ? 0.0 : boosted * z * go * w + x * dryShare;
                    const double delayed =
                        f == 0.0 ? 0.0 : boostedDelayed * a * go * w + inputDelayed * dryShare;
                    result = f == 0.0 ? direct : f == 1.0 ? delayed : (1.0 - f) * direct + f * delayed;
                }
                block[c][i] = (float)result;
            }
        }

        if (++ri == window)
            ri = 0;
    }

    index = ri;
    fade = f;
    delayedGate = gd;
}

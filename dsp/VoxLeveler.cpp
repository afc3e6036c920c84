#include "dsp/VoxLeveler.h"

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

// exp of anything smaller in magnitude rounds to exactly 1.
constexpr double negligibleDb = 1.0e-16;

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

void SlidingMinSmoother::setWindow(int windowSamples)
{
    window = (std::uint64_t)std::max(1, windowSamples);
    minRing.assign(window + 2, Entry{0, 1.0});
    averageRing.assign(window + 1, 1.0);
    averageLength = (double)(window + 1);
    reset();
}

void SlidingMinSmoother::reset() noexcept
{
    head = count = averagePos = nextIndex = 0;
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
};

VoxLeveler::VoxLeveler()
{
    prepare({48000.0, 512, 2});
}

void VoxLeveler::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    windowSamples = std::max(1, (int)std::lround(sampleRate * lookAheadSeconds));

    for (auto& ring : boostedDelay)
        ring.assign((size_t)windowSamples, 0.0);
    for (auto& ring : inputDelay)
        ring.assign((size_t)windowSamples, 0.0f);
    gateDelay.assign((size_t)windowSamples, 0.0);

    gainSmoother.setWindow(windowSamples);
    combinedSmoother.setWindow(windowSamples);
    reset();
}

void VoxLeveler::reset()
{
    limiterGain = 1.0;
    gainSmoother.reset();
    combinedSmoother.reset();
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

template <int Channels, bool Gliding>
void VoxLeveler::run(float* const* channels, int numSamples, bool bypassed, const Setup& k) noexcept
{
    float* out[2] = {channels[0], channels[Channels - 1]};
    double* boostedRing[2] = {boostedDelay[0].data(), boostedDelay[1].data()};
    float* inputRing[2] = {inputDelay[0].data(), inputDelay[1].data()};
    double* gateRing = gateDelay.data();
    const int window = windowSamples;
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
    double levelingGain = reductionToGain(std::max(fast, slow));

    // The last sample's values, for the meters.
    double reduction = std::max(fast, slow);
    double delayedGate = 0.0, smoothedGain = 1.0, combined = 1.0, lookAheadGain = 1.0;

    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (Gliding)
        {
            if (glide(amountDb, k.amountTarget, k.controls))
                boost = voxDbToGain(amountDb);
            if (glide(outputDb, k.gainTarget, k.controls))
                outputGain = voxDbToGain(outputDb);
            glide(mix, k.mixTarget, k.controls);
        }

        double x[2];
        x[0] = out[0][i];
        x[1] = Channels == 2 ? (double)out[1][i] : x[0];

        for (int c = 0; c < Channels; ++c)
            inputMs[c] += (x[c] * x[c] - inputMs[c]) * k.meanSquare;

        double gateTarget = 0.0;
        if (k.gateOn)
        {
            const double m = Channels == 2 && inputMs[1] > inputMs[0] ? inputMs[1] : inputMs[0];
            if (m >= k.gateOpenAbove)
                gateTarget = 0.0;
            else if (m <= k.gateShutBelow)
                gateTarget = maximumReductionDb;
            else
                gateTarget = juce::jlimit(0.0, maximumReductionDb,
                                          gateSlope * (k.gateThreshold - voxGainToDb(std::sqrt(m))));
        }
        const double previousGate = gate;
        gate += (gateTarget - gate) * (gate > gateTarget ? k.gateOpening : k.gateClosing);
        if (gate != previousGate)
            gateGain = reductionToGain(gate);

        for (int c = 0; c < Channels; ++c)
        {
            const double gated = x[c] * gateGain;
            gatedMs[c] += (gated * gated - gatedMs[c]) * k.meanSquare;
        }
        const double mg = Channels == 2 && gatedMs[1] > gatedMs[0] ? gatedMs[1] : gatedMs[0];

        double target = 0.0;
        if (boost != 1.0)
        {
            const double level = voxGainToDb((boost - 1.0) * std::sqrt(2.0 * mg) + 1.0);
            target = std::min(maximumReductionDb, level - std::expm1(-0.5 * level));
        }

        if (target > fast)
        {
            fast += (target - fast) * k.levelAttack;
        }
        else if (target != fast)
        {
            // Release slows down while the slow envelope still holds reduction.
            const double r = juce::jlimit(0.0, 1.0, slow / (slowShare * std::max(1.0, fast)));
            const double release = r == 0.0   ? k.releaseShortest
                                   : r == 1.0 ? k.releaseLongest
                                              : -std::expm1(-1.0 / ((0.06 + 0.18 * r) * sampleRate));
            fast += (target - fast) * release;
        }

        const double slowTarget = slowShare * std::min(fast, target);
        slow += (slowTarget - slow) * (slowTarget > slow ? k.slowRising : k.slowFalling);

        const double newReduction = std::max(fast, slow);
        if (newReduction != reduction)
        {
            reduction = newReduction;
            levelingGain = reductionToGain(reduction);
        }

        double boosted[2];
        boosted[0] = x[0] * boost * gateGain;
        boosted[1] = x[1] * boost * gateGain;

        const double peak = std::max(std::abs(boosted[1]), std::abs(boosted[0]));
        const double limiterTarget =
            peak > limiterCeiling ? std::min(1.0, limiterCeiling / std::max(peak, 1.0e-12)) : 1.0;
        if (limiter > limiterTarget)
            limiter = limiterTarget;
        else
            limiter += (limiterTarget - limiter) * k.limiterRelease;

        combined = std::min(juce::jlimit(0.0, 1.0, limiter), levelingGain);

        smoothedGain = gainSmoother.push(levelingGain);
        lookAheadGain = std::min(smoothedGain, combinedSmoother.push(combined));

        fade += juce::jlimit(-k.crossfadeStep, k.crossfadeStep, k.crossfadeTarget - fade);

        delayedGate = gateRing[index];
        gateRing[index] = gate;

        const double dry = 1.0 - mix;
        for (int c = 0; c < Channels; ++c)
        {
            const double boostedDelayed = boostedRing[c][index];
            const double inputDelayed = inputRing[c][index];
            boostedRing[c][index] = boosted[c];
            inputRing[c][index] = out[c][i];

            double y;
            if (bypassed)
            {
                y = fade == 0.0   ? x[c]
                    : fade == 1.0 ? inputDelayed
                                  : (1.0 - fade) * x[c] + fade * inputDelayed;
            }
            else
            {
                // At either end of the crossfade only one path sounds.
                const double direct =
                    fade == 1.0 ? 0.0 : boosted[c] * combined * outputGain * mix + x[c] * dry;
                const double delayed =
                    fade == 0.0 ? 0.0
                                : boostedDelayed * lookAheadGain * outputGain * mix + inputDelayed * dry;
                y = fade == 0.0 ? direct : fade == 1.0 ? delayed : (1.0 - fade) * direct + fade * delayed;
            }
            out[c][i] = (float)y;
        }

        if (++index == window)
            index = 0;
    }

    // Meters from the last sample.
    const double levelingPart = (1.0 - fade) * reduction - fade * voxGainToDb(smoothedGain);
    const double limiterPart = std::max(0.0, -(1.0 - fade) * voxGainToDb(combined) -
                                                 fade * voxGainToDb(lookAheadGain) - levelingPart);
    const double gatePart = (1.0 - fade) * gate + fade * delayedGate;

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

#include "dsp/OptoEngine.h"

#include <algorithm>
#include <cmath>

namespace dsp_engines
{

namespace
{
// 20 / ln 10 and its inverse: dB conversions through the natural exp and log,
// which are cheaper than pow and log10 and as exact in double precision.
constexpr double decibelsPerNeper = 8.6858896380650365530225783783321;
constexpr double nepersPerDecibel = 0.11512925464970228420089957273422;

// The curve starts at -24 dB and reduces by at most 60 dB.
constexpr double kneeStartDb = -24.0;
constexpr double maximumReductionDb = 60.0;

// The slow envelope follows 45 % of the reduction.
constexpr double slowShare = 0.45;

// 2 pi 3.8: the DC blocker's corner in radians per second.
constexpr double dcBlockerRadiansPerSecond = 23.876104167282428;

// Level of a mean square, the same as optoGainToDecibels of its root.
inline double meanSquareToDecibels(double meanSquare) noexcept
{
    return 0.5 * decibelsPerNeper * std::log(std::max(1.0e-24, meanSquare));
}

// 1 - exp(-y) for 0 < y <= attackSeriesLimit, within an ulp like expm1: the
// series stops where the next term is below a tenth of an ulp of the result.
// Grouped in powers of y squared, so that its terms are evaluated side by side.
constexpr double attackSeriesLimit = 5.0e-3;
inline double oneMinusExpSmall(double y) noexcept
{
    const double y2 = y * y;
    const double low = 1.0 - y * (1.0 / 2.0);
    const double middle = 1.0 / 6.0 - y * (1.0 / 24.0);
    const double high = 1.0 / 120.0 - y * (1.0 / 720.0);
    return y * (low + y2 * (middle + y2 * high));
}

// Program-dependent attack: 10 ms at the knee, slower where the curve is steep.
// With Ta = 0.01 (1 + slope) and slope = s o (2k + o) / (k + o)^2 the exponent
// 1 / (Ta fs) takes one division. At rates where it is small enough the series
// replaces expm1.
inline double attackCoefficient(double over, double steepness, double kneeWidth, double exponentAtKnee,
                                bool bySeries) noexcept
{
    const double kPlusOver = kneeWidth + over;
    const double squared = kPlusOver * kPlusOver;
    const double y = exponentAtKnee * squared / (squared + steepness * over * (2.0 * kneeWidth + over));
    return bySeries ? oneMinusExpSmall(y) : -std::expm1(-y);
}

// Mean squares at or below this give a level at or below the knee's start
// for the given sidechain gain; the margin of 1e-9 (4e-9 dB) lies far beyond
// the rounding of the logarithm, so the test is certain without it.
inline double quietMeanSquare(double sidechainGainDb) noexcept
{
    return std::exp(2.0 * nepersPerDecibel * (kneeStartDb - sidechainGainDb)) * (1.0 - 1.0e-9);
}

// e^a for |a| <= smallStepLimit: the series stops where the next term is
// below a thousandth of an ulp. Grouped in powers of a squared.
constexpr double smallStepLimit = 1.0 / 1024.0;
inline double expSmall(double a) noexcept
{
    const double a2 = a * a;
    return (1.0 + a) + a2 * ((0.5 + a * (1.0 / 6.0)) + a2 * (1.0 / 24.0 + a * (1.0 / 120.0)));
}

// The gain cell's gain 10^(-r / 20) after the reduction moved from previous to
// r: a small step scales the previous gain, a larger one takes the power anew.
inline double stepGain(double gain, double previous, double r) noexcept
{
    const double a = -nepersPerDecibel * (r - previous);
    return std::abs(a) <= smallStepLimit ? gain * expSmall(a) : std::exp(-nepersPerDecibel * r);
}

// Keeps a comparison as a branch: a well-predicted branch lets the gain cell
// go ahead before the compared values are known, where a select would wait.
inline void keepBranch() noexcept
{
#if defined(__GNUC__)
    asm volatile("");
#endif
}

// One 5 ms glide step; returns true when the value moved.
inline bool glide(double& value, double target, double coefficient) noexcept
{
    const double next = value + (target - value) * coefficient;
    const bool moved = next != value;
    value = next;
    return moved;
}

// True when a glide step would leave the value where it is.
inline bool settled(double value, double target, double coefficient) noexcept
{
    return value + (target - value) * coefficient == value;
}
} // namespace

double optoPeakReductionToDb(double dial) noexcept
{
    if (dial < 1.0)
        return (std::pow(0.01, 1.65) * 48.0 + 70.0) * dial - 80.0;
    return std::pow(dial / 100.0, 1.65) * 48.0 - 10.0;
}

double optoGainToDb(double dial) noexcept
{
    const double x = juce::jlimit(0.0, 100.0, dial);
    if (x < 1.0)
        return (std::pow(0.025, 0.75) * 60.0 - 60.0 + 80.0) * x - 80.0;
    if (x <= 40.0)
        return std::pow(x / 40.0, 0.75) * 60.0 - 60.0;
    return std::pow((x - 40.0) / 60.0, 1.2) * 40.0;
}

double optoTimeCoefficient(double seconds, double sampleRate) noexcept
{
    return -std::expm1(-1.0 / (seconds * sampleRate));
}

double optoGainToDecibels(double gain) noexcept
{
    return decibelsPerNeper * std::log(std::max(1.0e-12, gain));
}

double optoDecibelsToGain(double decibels) noexcept
{
    return std::exp(nepersPerDecibel * decibels);
}

struct OptoEngine::Targets
{
    double peakReduction;
    double gainDb;
    double trimDb;
    double mix;
    double link;
    double limit;
    double highPassWeight;
};

struct OptoEngine::Setup
{
    Targets targets;
    double sampleRate;
    double attackExponentAtKnee; // 1 / (10 ms fs)
    double smoothing;
    double meanSquare;
    double fastRelease;
    double slowAttack;
    double slowRelease;
    BiquadCoefficientsD filter;
    double dcPole;
    double dcGain;
    bool attackBySeries; // the attack exponent stays small enough for the series
};

OptoEngine::Targets OptoEngine::readTargets() const noexcept
{
    Targets t;
    t.peakReduction = juce::jlimit(0.0, 100.0, (double)peakReductionDial.load(std::memory_order_relaxed));
    t.gainDb = optoGainToDb(gainDial.load(std::memory_order_relaxed));
    t.trimDb = outputTrimDb.load(std::memory_order_relaxed);
    t.mix = juce::jlimit(0.0, 1.0, mixPercent.load(std::memory_order_relaxed) / 100.0);
    t.link = juce::jlimit(0.0, 1.0, stereoLinkPercent.load(std::memory_order_relaxed) / 100.0);
    t.limit = limitMode.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    t.highPassWeight = sidechainHpHz.load(std::memory_order_relaxed) > 10.0f ? 1.0 : 0.0;
    return t;
}

void OptoEngine::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    reset();
}

void OptoEngine::clearSignalState() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        feedbackSample[c] = 0.0;
        filterZ1[c] = filterZ2[c] = 0.0;
        meanSquare[c] = 0.0;
        fastEnvelopeDb[c] = slowEnvelopeDb[c] = 0.0;
        channelGainReductionDb[c] = 0.0;
        dcPrevInput[c] = dcPrevOutput[c] = 0.0;
    }
}

void OptoEngine::reset()
{
    clearSignalState();
    const Targets t = readTargets();
    smoothedPeakReduction = t.peakReduction;
    smoothedGainDb = t.gainDb;
    smoothedTrimDb = t.trimDb;
    smoothedMix = t.mix;
    smoothedLink = t.link;
    smoothedLimit = t.limit;
    smoothedHighPassWeight = t.highPassWeight;
    lastGainReductionDb = 0.0f;
}

void OptoEngine::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Decaying envelopes would otherwise end as denormals when the owner has not flushed them.
    const juce::ScopedNoDenormals noDenormals;

    Setup setup;
    setup.targets = readTargets();
    const double fs = sampleRate;
    setup.sampleRate = fs;
    setup.attackExponentAtKnee = 1.0 / (0.01 * fs);
    setup.smoothing = optoTimeCoefficient(0.005, fs);
    setup.meanSquare = optoTimeCoefficient(0.0015, fs);
    setup.fastRelease = optoTimeCoefficient(0.085, fs);
    setup.slowAttack = optoTimeCoefficient(0.4, fs);
    setup.slowRelease = optoTimeCoefficient(1.5, fs);
    setup.filter =
        designSidechainHighPass((double)sidechainHpHz.load(std::memory_order_relaxed), fs, SqrtTwo::computed);
    setup.dcPole = std::exp(-dcBlockerRadiansPerSecond / fs);
    setup.dcGain = (1.0 + setup.dcPole) / 2.0;
    setup.attackBySeries = 1.0 / (0.01 * fs) <= attackSeriesLimit;

    const Targets& t = setup.targets;
    const double c5 = setup.smoothing;
    const bool gliding =
        !(settled(smoothedPeakReduction, t.peakReduction, c5) && settled(smoothedGainDb, t.gainDb, c5) &&
          settled(smoothedTrimDb, t.trimDb, c5) && settled(smoothedMix, t.mix, c5) &&
          settled(smoothedLink, t.link, c5) && settled(smoothedLimit, t.limit, c5) &&
          settled(smoothedHighPassWeight, t.highPassWeight, c5));

    // Fully linked channels with equal envelopes stay equal: one envelope serves both.
    const bool linked = numChannels == 2 && smoothedLink == 1.0 && t.link == 1.0 &&
                        fastEnvelopeDb[0] == fastEnvelopeDb[1] && slowEnvelopeDb[0] == slowEnvelopeDb[1];

    float* const* channels = buffer.getArrayOfWritePointers();
    if (numChannels == 1)
        gliding ? run<1, false, true>(channels, numSamples, setup)
                : run<1, false, false>(channels, numSamples, setup);
    else if (linked)
        gliding ? run<2, true, true>(channels, numSamples, setup)
                : run<2, true, false>(channels, numSamples, setup);
    else
        gliding ? run<2, false, true>(channels, numSamples, setup)
                : run<2, false, false>(channels, numSamples, setup);

    lastGainReductionDb =
        (float)(numChannels == 2 ? std::max(channelGainReductionDb[0], channelGainReductionDb[1])
                                 : channelGainReductionDb[0]);

    // Non-finite input would otherwise stay in the feedback loop for good.
    double sum = smoothedPeakReduction + smoothedGainDb + smoothedTrimDb + smoothedMix + smoothedLink +
                 smoothedLimit + smoothedHighPassWeight;
    for (int c = 0; c < 2; ++c)
        sum += feedbackSample[c] + filterZ1[c] + filterZ2[c] + meanSquare[c] + fastEnvelopeDb[c] +
               slowEnvelopeDb[c] + dcPrevInput[c] + dcPrevOutput[c];
    if (!std::isfinite(sum))
        reset();
}

// Advances one channel's fast and slow envelopes toward the curve at the
// given level and returns the applied reduction, dB.
inline double OptoEngine::envelopeStep(double level, double& fast, double& slow, double steepness,
                                       double kneeWidth, const Setup& k) noexcept
{
    const double over = std::max(0.0, level - kneeStartDb);
    const double target = std::min(maximumReductionDb, steepness * over * over / (kneeWidth + over));

    if (target > fast)
        fast += (target - fast) *
                attackCoefficient(over, steepness, kneeWidth, k.attackExponentAtKnee, k.attackBySeries);
    else
        fast += (target - fast) * k.fastRelease;

    return slowStep(target, fast, slow, k);
}

// The same at a level below the knee: the curve asks for no reduction.
inline double OptoEngine::quietEnvelopeStep(double& fast, double& slow, const Setup& k) noexcept
{
    fast += (0.0 - fast) * k.fastRelease;
    return slowStep(0.0, fast, slow, k);
}

inline double OptoEngine::slowStep(double target, double fast, double& slow, const Setup& k) noexcept
{
    const double slowTarget = slowShare * std::min(fast, target);
    slow += (slowTarget - slow) * (slowTarget > slow ? k.slowAttack : k.slowRelease);

    // Mostly the fast envelope; as a predicted branch the gain cell need not
    // wait for the slow envelope.
    if (slow > fast)
    {
        keepBranch();
        return slow;
    }
    return fast;
}

template <int Channels, bool Linked, bool Gliding>
void OptoEngine::run(float* const* channels, int numSamples, const Setup& k) noexcept
{
    static_assert(!Linked || Channels == 2);
    constexpr int envelopes = Linked ? 1 : Channels;

    float* out[2] = {channels[0], channels[Channels - 1]};

    double feedback[2] = {feedbackSample[0], feedbackSample[1]};
    double z1[2] = {filterZ1[0], filterZ1[1]};
    double z2[2] = {filterZ2[0], filterZ2[1]};
    double ms[2] = {meanSquare[0], meanSquare[1]};
    double fast[2] = {fastEnvelopeDb[0], fastEnvelopeDb[1]};
    double slow[2] = {slowEnvelopeDb[0], slowEnvelopeDb[1]};
    double reduction[2] = {channelGainReductionDb[0], channelGainReductionDb[1]};
    // The gain cell's gain of each channel, carried along with its reduction.
    double cellGain[2] = {optoDecibelsToGain(-reduction[0]), optoDecibelsToGain(-reduction[1])};
    double dcIn[2] = {dcPrevInput[0], dcPrevInput[1]};
    double dcOut[2] = {dcPrevOutput[0], dcPrevOutput[1]};

    double peakReduction = smoothedPeakReduction;
    double gainDb = smoothedGainDb;
    double trimDb = smoothedTrimDb;
    double mix = smoothedMix;
    double link = smoothedLink;
    double limit = smoothedLimit;
    double highPassWeight = smoothedHighPassWeight;

    // Values derived from the smoothed controls; recomputed only when a control moves.
    double sidechainGainDb = optoPeakReductionToDb(peakReduction);
    double quietBelow = quietMeanSquare(sidechainGainDb);
    double makeup = optoDecibelsToGain(gainDb);
    double trim = optoDecibelsToGain(trimDb);
    double steepness = 2.0 + 7.0 * limit;
    double kneeWidth = 16.0 - 8.0 * limit;

    const Targets& t = k.targets;
    const double c5 = k.smoothing;
    const BiquadCoefficientsD filter = k.filter;

    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (Gliding)
        {
            if (glide(peakReduction, t.peakReduction, c5))
            {
                sidechainGainDb = optoPeakReductionToDb(peakReduction);
                quietBelow = quietMeanSquare(sidechainGainDb);
            }
            if (glide(gainDb, t.gainDb, c5))
                makeup = optoDecibelsToGain(gainDb);
            if (glide(trimDb, t.trimDb, c5))
                trim = optoDecibelsToGain(trimDb);
            glide(mix, t.mix, c5);
            glide(link, t.link, c5);
            if (glide(limit, t.limit, c5))
            {
                steepness = 2.0 + 7.0 * limit;
                kneeWidth = 16.0 - 8.0 * limit;
            }
            glide(highPassWeight, t.highPassWeight, c5);
        }

        double x[2];
        x[0] = out[0][i];
        x[1] = Channels == 2 ? (double)out[1][i] : x[0];

        // Detector on the previous output of the gain cell.
        for (int c = 0; c < Channels; ++c)
        {
            const double u = feedback[c];
            const double y = processBiquad(u, z1[c], z2[c], filter);
            // At either end of its glide the weight picks one signal.
            const double d = highPassWeight == 1.0   ? y
                             : highPassWeight == 0.0 ? u
                                                     : u + (y - u) * highPassWeight;
            ms[c] += (d * d - ms[c]) * k.meanSquare;
        }

        // Below the knee the curve asks for nothing: no logarithm is needed.
        const double previousReduction[2] = {reduction[0], reduction[1]};
        const double loudest = Channels == 2 ? std::max(ms[0], ms[1]) : ms[0];
        if (loudest <= quietBelow)
        {
            reduction[0] = quietEnvelopeStep(fast[0], slow[0], k);
            if constexpr (envelopes == 2)
                reduction[1] = quietEnvelopeStep(fast[1], slow[1], k);
        }
        else
        {
            double level[2];
            if constexpr (Linked)
            {
                // Both channels take the louder level; the level rises with the mean
                // square, so the louder mean square gives it with one logarithm.
                level[0] = meanSquareToDecibels(loudest) + sidechainGainDb;
            }
            else
            {
                for (int c = 0; c < Channels; ++c)
                    level[c] = meanSquareToDecibels(ms[c]) + sidechainGainDb;

                if constexpr (Channels == 2)
                {
                    // The louder channel keeps its level (it would add zero), so only
                    // the quieter one waits for the pull toward it.
                    if (level[0] < level[1])
                    {
                        keepBranch();
                        level[0] += (level[1] - level[0]) * link;
                    }
                    else
                        level[1] += (level[0] - level[1]) * link;
                }
            }

            // Both envelopes first, then both exponentials, so that the two
            // channels' exponentials overlap.
            reduction[0] = envelopeStep(level[0], fast[0], slow[0], steepness, kneeWidth, k);
            if constexpr (envelopes == 2)
                reduction[1] = envelopeStep(level[1], fast[1], slow[1], steepness, kneeWidth, k);
        }
        cellGain[0] = stepGain(cellGain[0], previousReduction[0], reduction[0]);
        if constexpr (envelopes == 2)
            cellGain[1] = stepGain(cellGain[1], previousReduction[1], reduction[1]);
        if constexpr (Linked)
            cellGain[1] = cellGain[0];

        for (int c = 0; c < Channels; ++c)
        {
            const double u = cellGain[c] * x[c];
            feedback[c] = u;

            const double y = (u - dcIn[c]) * k.dcGain + k.dcPole * dcOut[c];
            dcIn[c] = u;
            dcOut[c] = y;

            out[c][i] = (float)((makeup * y * mix + (1.0 - mix) * x[c]) * trim);
        }
    }

    if constexpr (Linked)
    {
        fast[1] = fast[0];
        slow[1] = slow[0];
        reduction[1] = reduction[0];
    }

    for (int c = 0; c < Channels; ++c)
    {
        feedbackSample[c] = feedback[c];
        filterZ1[c] = z1[c];
        filterZ2[c] = z2[c];
        meanSquare[c] = ms[c];
        fastEnvelopeDb[c] = fast[c];
        slowEnvelopeDb[c] = slow[c];
        channelGainReductionDb[c] = reduction[c];
        dcPrevInput[c] = dcIn[c];
        dcPrevOutput[c] = dcOut[c];
    }

    if constexpr (Gliding)
    {
        smoothedPeakReduction = peakReduction;
        smoothedGainDb = gainDb;
        smoothedTrimDb = trimDb;
        smoothedMix = mix;
        smoothedLink = link;
        smoothedLimit = limit;
        smoothedHighPassWeight = highPassWeight;
    }
}

} // namespace dsp_engines

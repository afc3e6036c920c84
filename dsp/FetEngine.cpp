#include "dsp/FetEngine.h"

#include "dsp/SidechainFilter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define KELTO_FET_SSE2 1
#endif

#if defined(__GNUC__)
#define KELTO_FET_NOINLINE __attribute__((noinline))
#else
#define KELTO_FET_NOINLINE
#endif

namespace dsp_engines
{
namespace
{
constexpr float ln10Over20 = 0.115129254649702284f; // 10^(x/20) = e^(x ln10/20)
constexpr double twentyOverLn10 = 8.68588963806503655;
constexpr double ln10Over20Double = 0.115129254649702284;

// Largest exponent fed to exp() for the attack factor: only sample rates far
// below any audio rate reach it, where exp() would overflow to infinity.
constexpr double maxAttackExponent = 700.0;

// Largest 1 - m for which the release takes ln(q) from its series: q - 1 lies
// in (-(1 - m), 0], and five terms leave an error under 2^-55 of the result.
constexpr double maxSeriesReleaseStep = 1.0 / 2048.0;

// ln(1 + u) for |u| <= maxSeriesReleaseStep.
inline double smallLog1p(double u) noexcept
{
    return u * (1.0 + u * (-0.5 + u * (1.0 / 3.0 + u * (-0.25 + u * 0.2))));
}

// e^y for |y| <= maxSeriesReleaseStep; the first left-out term is under 2^-60.
inline double smallExp(double y) noexcept
{
    return 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0))));
}

// Relative margin of the linear hold test in the sample loop, far above the
// rounding the carried output gain gathers within a call. The test only picks
// the path: a level inside the margin goes through the gain computer.
constexpr double holdTestMargin = 1e-7;

inline float dialToDb(float dial, float slope, float offsetDb) noexcept
{
    if (dial <= 0.2f)
        return -80.0f;
    if (dial < 1.0f)
        return (dial - 0.2f) * slope / 0.8f - 80.0f;
    return dial - offsetDb;
}
} // namespace

float fetInputDialToDb(float dial) noexcept
{
    return dialToDb(dial, 63.0f, 18.0f);
}

float fetOutputDialToDb(float dial) noexcept
{
    return dialToDb(dial, 57.0f, 24.0f);
}

double fetGainToDecibels(double x) noexcept
{
    return twentyOverLn10 * std::log(std::max(1e-12, std::abs(x)));
}

float fetDecibelsToGain(float x) noexcept
{
    return std::exp(x * ln10Over20);
}

double fetGainComputer(double x, double gRel, double ratioMinusOne, double l, double w) noexcept
{
    // Static reduction required at the already reduced level, knee starting
    // at the threshold and w dB wide.
    const double d = x - gRel;
    double required;
    if (d <= 0.0)
        required = 0.0;
    else if (d < w)
        required = ratioMinusOne * d * d / (2.0 * w);
    else
        required = ratioMinusOne * (d - 0.5 * w);

    double next = gRel;
    if (gRel < required)
    {
        // Implicit attack step g' = gRel + l (h(x - g') - g'), first on the
        // straight part of the curve, then inside the knee when it lands there.
        next = ((x - 0.5 * w) * ratioMinusOne * l + gRel) / ((ratioMinusOne + 1.0) * l + 1.0);
        if (x - next < w)
        {
            const double onePlusL = 1.0 + l;
            const double a = onePlusL * x - gRel;
            next =
                x - 2.0 * a /
                        (std::sqrt(onePlusL * onePlusL + 4.0 * ratioMinusOne * l * a / (2.0 * w)) + onePlusL);
        }
    }
    return next > FetEngine::maxGainReductionDb ? FetEngine::maxGainReductionDb : std::max(gRel, next);
}

struct FetEngine::Setup
{
    BiquadCoefficients filter;
    double thresholdDb;
    double thresholdGainBelow; // linear detector level surely under the threshold
    double releaseExponent;    // 1 - 1/R: the output gain is e^(-g/k) to this power
    double ratioMinusOne;
    double kneeWidthDb;
    double attackFactor;
    double releasePole;
    double releaseK;
    double releaseInvK;
    float smoothingCoef;
    float inputTargetDb;
    float outputTargetDb;
    float trimGain;
    float mix;
    float link;
};

namespace
{
// The gain computer at the detector level, with the release terms renewed
// when it moves the reduction. Kept out of line: most samples never get here,
// and the calls inside would otherwise push the loop's state onto the stack.
KELTO_FET_NOINLINE double gainComputerStep(float detector, double released, double threshold,
                                           double ratioMinusOne, double attackFactor, double kneeWidth,
                                           double releaseInvK, double& e, double& gain) noexcept
{
    const double next = fetGainComputer(fetGainToDecibels(detector) - threshold, released, ratioMinusOne,
                                        attackFactor, kneeWidth);
    if (next != released)
    {
        e = std::exp(-next * releaseInvK);
        gain = std::exp(-next * ln10Over20Double);
    }
    return next;
}
} // namespace

void FetEngine::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    reset();
}

void FetEngine::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        filterZ1[c] = filterZ2[c] = 0.0f;
        channelGainReductionDb[c] = 0.0;
    }
    // Same clamp as process, so that the gains start on their targets.
    smoothedInputDb = fetInputDialToDb(std::clamp(inputDial.load(std::memory_order_relaxed), 0.0f, 48.0f));
    smoothedOutputDb = fetOutputDialToDb(std::clamp(outputDial.load(std::memory_order_relaxed), 0.0f, 48.0f));
    lastGainReductionDb = 0.0f;
}

void FetEngine::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Decaying filter state would otherwise settle on denormals in silence
    // when the caller runs without flushing.
    const juce::ScopedNoDenormals noDenormals;

    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;

    const float inDial = inputDial.load(std::memory_order_relaxed);
    const int index = ratioIndex.load(std::memory_order_relaxed);
    const float attack = attackDial.load(std::memory_order_relaxed);
    const float release = releaseDial.load(std::memory_order_relaxed);
    const float outDial = outputDial.load(std::memory_order_relaxed);
    const float trim = outputTrimDb.load(std::memory_order_relaxed);
    const float headroom = headroomDb.load(std::memory_order_relaxed);
    const float mixPct = mixPercent.load(std::memory_order_relaxed);
    const float linkPct = stereoLinkPercent.load(std::memory_order_relaxed);
    const float hpHz = sidechainHpHz.load(std::memory_order_relaxed);
    const bool hpForced = sidechainEnabled.load(std::memory_order_relaxed);

    const RatioSetting& setting = ratioSettings[std::clamp(index, 0, 4)];
    const double r = setting.ratio;

    Setup s;
    s.thresholdDb = (double)headroom + setting.thresholdDb - referenceHeadroomDb;
    s.thresholdGainBelow = std::pow(10.0, s.thresholdDb / 20.0) * (1.0 - holdTestMargin);
    s.ratioMinusOne = r - 1.0;
    s.kneeWidthDb = setting.kneeWidthDb;

    const double a = std::clamp((double)attack, 1.0, 7.0);
    const double attackSeconds = 0.0008 * std::pow(0.025, (a - 1.0) / 6.0);
    s.attackFactor = (std::exp(std::min(1.0 / (attackSeconds * fs), maxAttackExponent)) - 1.0) / r;

    const double rel = std::clamp((double)release, 1.0, 7.0);
    const double releaseSeconds = 1.1 * std::pow(1.0 / 22.0, (rel - 1.0) / 6.0);
    s.releasePole = std::exp(-1.0 / (releaseSeconds * fs));
    s.releaseK = (20.0 / std::log(10.0)) * (1.0 - 1.0 / r);
    s.releaseInvK = 1.0 / s.releaseK;
    s.releaseExponent = 1.0 - 1.0 / r;

    s.smoothingCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * fs)));
    s.inputTargetDb = fetInputDialToDb(std::clamp(inDial, 0.0f, 48.0f));
    s.outputTargetDb = fetOutputDialToDb(std::clamp(outDial, 0.0f, 48.0f));

    s.trimGain = fetDecibelsToGain(trim);
    s.mix = std::clamp(mixPct * 0.01f, 0.0f, 1.0f);
    s.link = std::clamp(linkPct * 0.01f, 0.0f, 1.0f);

    const bool filtered = hpForced || hpHz > 10.0f;
    s.filter =
        filtered ? designSidechainHighPass(hpHz, fs, SqrtTwo::computed) : BiquadCoefficients::identity();

    float* left = buffer.getWritePointer(0);
    float* right = numChannels == 2 ? buffer.getWritePointer(1) : nullptr;
    if (numChannels == 2)
        filtered ? run<true, true>(left, right, numSamples, s) : run<true, false>(left, right, numSamples, s);
    else
        filtered ? run<false, true>(left, right, numSamples, s)
                 : run<false, false>(left, right, numSamples, s);
}

template <bool stereo, bool filtered>
void FetEngine::run(float* left, float* right, int numSamples, const Setup& s) noexcept
{
    const BiquadCoefficients k = s.filter;
    float z1L = filterZ1[0], z2L = filterZ2[0], z1R = filterZ1[1], z2R = filterZ2[1];
    double gL = channelGainReductionDb[0], gR = channelGainReductionDb[1];
    double eL = std::exp(-gL * s.releaseInvK), eR = std::exp(-gR * s.releaseInvK);
    float inDb = smoothedInputDb, outDb = smoothedOutputDb;

    const double threshold = s.thresholdDb, belowThreshold = s.thresholdGainBelow;
    const double ratioMinusOne = s.ratioMinusOne, kneeWidth = s.kneeWidthDb, attackFactor = s.attackFactor;
    const double pole = s.releasePole, oneMinusPole = 1.0 - s.releasePole;
    const double releaseK = s.releaseK, releaseInvK = s.releaseInvK;
    const float c5 = s.smoothingCoef, inTarget = s.inputTargetDb, outTarget = s.outputTargetDb;
    const float mix = s.mix, dryMix = 1.0f - s.mix, trimGain = s.trimGain, link = s.link;

    const double releaseExponent = s.releaseExponent;
    const bool seriesRelease = oneMinusPole <= maxSeriesReleaseStep;

    // The output gains G = 10^(-g/20) ride along with the reductions.
    double gainL = std::exp(-gL * ln10Over20Double), gainR = std::exp(-gR * ln10Over20Double);

    // One gain-computer step of a channel from its reduction g, its release
    // term e = e^(-g/k), its output gain G and its detector level. After a
    // pure release e^(-gRel/k) = e / q and G is scaled by q^-(1 - 1/R), so only
    // an attack step, which moves g by the gain computer, needs exponentials.
    auto step = [&](double& g, double& e, double& gain, float detector) noexcept
    {
        double released = 0.0;
        if (g != 0.0) // exactly 0 stays 0
        {
            if (seriesRelease)
            {
                // q = m + (1 - m) e stays within 1 - m of 1.
                const double u = oneMinusPole * (e - 1.0);
                const double lnQ = smallLog1p(u);
                released = g + releaseK * lnQ;
                e /= 1.0 + u;
                gain *= smallExp(-releaseExponent * lnQ);
            }
            else
            {
                const double q = pole + oneMinusPole * e;
                released = g + releaseK * std::log(q);
                e /= q;
                gain = std::exp(-released * ln10Over20Double);
            }
        }
        // Under the threshold raised by the released reduction nothing is
        // required and the released value stands: that is det < 10^(T/20) / G.
        if ((double)detector * gain < belowThreshold)
        {
            g = released;
            return;
        }
        g = gainComputerStep(detector, released, threshold, ratioMinusOne, attackFactor, kneeWidth,
                             releaseInvK, e, gain);
    };

    // The dial gains only need new powers while they are still gliding.
    float inGain = fetDecibelsToGain(inDb), outGain = fetDecibelsToGain(outDb);
    float wetScale = outGain * mix;
    float lastInDb = inDb, lastOutDb = outDb;

#if KELTO_FET_SSE2
    const __m128 b0 = _mm_set1_ps(k.b0), b1 = _mm_set1_ps(k.b1), b2 = _mm_set1_ps(k.b2);
    const __m128 a1 = _mm_set1_ps(k.a1), a2 = _mm_set1_ps(k.a2);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 z1 = _mm_setr_ps(z1L, z1R, 0.0f, 0.0f), z2 = _mm_setr_ps(z2L, z2R, 0.0f, 0.0f);
#endif

    for (int i = 0; i < numSamples; ++i)
    {
        inDb += (inTarget - inDb) * c5;
        outDb += (outTarget - outDb) * c5;
        if (inDb != lastInDb)
        {
            lastInDb = inDb;
            inGain = fetDecibelsToGain(inDb);
        }
        if (outDb != lastOutDb)
        {
            lastOutDb = outDb;
            outGain = fetDecibelsToGain(outDb);
            wetScale = outGain * mix;
        }

        const float xL = left[i];
        if constexpr (stereo)
        {
            const float xR = right[i];
#if KELTO_FET_SSE2
            // Both channels' detectors in two float lanes: the same single-precision steps.
            const __m128 v = _mm_mul_ps(_mm_setr_ps(xL, xR, 0.0f, 0.0f), _mm_set1_ps(inGain));
            __m128 d = v;
            if constexpr (filtered)
            {
                d = _mm_add_ps(_mm_mul_ps(b0, v), z1);
                z1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, v), _mm_mul_ps(a1, d)), z2);
                z2 = _mm_sub_ps(_mm_mul_ps(b2, v), _mm_mul_ps(a2, d));
            }
            alignas(16) float lanes[8];
            _mm_store_ps(lanes, v);
            _mm_store_ps(lanes + 4, _mm_and_ps(d, absMask));
            const float vL = lanes[0], vR = lanes[1];
            float detL = lanes[4], detR = lanes[5];
#else
            const float vL = xL * inGain;
            float detL = std::abs(filtered ? processBiquad(vL, z1L, z2L, k) : vL);
            const float vR = xR * inGain;
            float detR = std::abs(filtered ? processBiquad(vR, z1R, z2R, k) : vR);
#endif

            // Link on the linear detector levels: both pulled toward the louder.
            const float loudest = std::max(detL, detR);
            detL += (loudest - detL) * link;
            detR += (loudest - detR) * link;

            if (detR == detL && gR == gL && eR == eL && gainR == gainL)
            {
                step(gL, eL, gainL, detL);
                gR = gL;
                eR = eL;
                gainR = gainL;
            }
            else
            {
                step(gL, eL, gainL, detL);
                step(gR, eR, gainR, detR);
            }

            left[i] = ((float)gainL * vL * wetScale + dryMix * xL) * trimGain;
            right[i] = ((float)gainR * vR * wetScale + dryMix * xR) * trimGain;
        }
        else
        {
            const float vL = xL * inGain;
            const float detL = std::abs(filtered ? processBiquad(vL, z1L, z2L, k) : vL);
            step(gL, eL, gainL, detL);
            left[i] = ((float)gainL * vL * wetScale + dryMix * xL) * trimGain;
        }
    }

#if KELTO_FET_SSE2
    if constexpr (stereo)
    {
        alignas(16) float lanes[8];
        _mm_store_ps(lanes, z1);
        _mm_store_ps(lanes + 4, z2);
        z1L = lanes[0];
        z1R = lanes[1];
        z2L = lanes[4];
        z2R = lanes[5];
    }
#endif
    filterZ1[0] = z1L;
    filterZ2[0] = z2L;
    filterZ1[1] = z1R;
    filterZ2[1] = z2R;
    channelGainReductionDb[0] = gL;
    if constexpr (stereo)
        channelGainReductionDb[1] = gR;
    smoothedInputDb = inDb;
    smoothedOutputDb = outDb;
    lastGainReductionDb = static_cast<float>(stereo ? std::max(gL, gR) : gL);
}

} // namespace dsp_engines

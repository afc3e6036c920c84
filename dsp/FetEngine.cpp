#include "dsp/FetEngine.h"

#include "dsp/SidechainFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

#if KELTO_FET_SSE2
// The two series above in both lanes, term for term the same operations.
inline __m128d smallLog1p(__m128d u) noexcept
{
    __m128d t = _mm_add_pd(_mm_set1_pd(-0.25), _mm_mul_pd(u, _mm_set1_pd(0.2)));
    t = _mm_add_pd(_mm_set1_pd(1.0 / 3.0), _mm_mul_pd(u, t));
    t = _mm_add_pd(_mm_set1_pd(-0.5), _mm_mul_pd(u, t));
    t = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(u, t));
    return _mm_mul_pd(u, t);
}

inline __m128d smallExp(__m128d y) noexcept
{
    __m128d t = _mm_add_pd(_mm_set1_pd(1.0 / 6.0), _mm_mul_pd(y, _mm_set1_pd(1.0 / 24.0)));
    t = _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(y, t));
    t = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(y, t));
    return _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(y, t));
}
#endif

// Relative margin of the linear hold test in the sample loop, far above the
// rounding that the carried level excess Y gathers against e^(g/k). The test only picks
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
                                           double releaseInvK, double& excess, double& gain) noexcept
{
    const double next = fetGainComputer(fetGainToDecibels(detector) - threshold, released, ratioMinusOne,
                                        attackFactor, kneeWidth);
    if (next != released)
    {
        excess = std::exp(next * releaseInvK);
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

    // A dial gain at its target stays there: the glide is only run while it moves.
    const bool gliding =
        smoothedInputDb + (s.inputTargetDb - smoothedInputDb) * s.smoothingCoef != smoothedInputDb ||
        smoothedOutputDb + (s.outputTargetDb - smoothedOutputDb) * s.smoothingCoef != smoothedOutputDb;

    float* left = buffer.getWritePointer(0);
    float* right = numChannels == 2 ? buffer.getWritePointer(1) : nullptr;
    auto runAs = [&](auto stereo, auto filtered)
    {
        constexpr bool twoChannels = decltype(stereo)::value, withFilter = decltype(filtered)::value;
        gliding ? run<twoChannels, withFilter, true>(left, right, numSamples, s)
                : run<twoChannels, withFilter, false>(left, right, numSamples, s);
    };
    using yes = std::true_type;
    using no = std::false_type;
    if (numChannels == 2)
        filtered ? runAs(yes{}, yes{}) : runAs(yes{}, no{});
    else
        filtered ? runAs(no{}, yes{}) : runAs(no{}, no{});
}

template <bool stereo, bool filtered, bool gliding>
void FetEngine::run(float* left, float* right, int numSamples, const Setup& s) noexcept
{
    // The per-sample steps run as passes over short chunks: the detectors of
    // both channels, the gain computer's recursion, and the output. Each state
    // still advances in sample order through the same operations.
    constexpr int chunkSize = 64;

    const BiquadCoefficients k = s.filter;
    float z1L = filterZ1[0], z2L = filterZ2[0], z1R = filterZ1[1], z2R = filterZ2[1];
    double gL = channelGainReductionDb[0], gR = channelGainReductionDb[1];
    double yL = std::exp(gL * s.releaseInvK), yR = std::exp(gR * s.releaseInvK);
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

    // One gain-computer step of a channel from its reduction g, its level
    // excess Y = e^(g/k), its output gain G and its detector level. The
    // release is Y = m Y + (1 - m): g grows by k ln q with q = m + (1 - m) / Y
    // and G is scaled by q^-(1 - 1/R), so only an attack step, which moves g
    // by the gain computer, needs exponentials. Y's recursion is a multiply
    // and an add, which keeps the division for q off the sample-to-sample path.
    auto release = [&](double g, double& y, double& gain) noexcept
    {
        if (g == 0.0) // exactly 0 stays 0
            return 0.0;
        if (seriesRelease)
        {
            // q = 1 + u stays within 1 - m of 1.
            const double u = oneMinusPole * (1.0 - y) / y;
            const double lnQ = smallLog1p(u);
            y = pole * y + oneMinusPole;
            gain *= smallExp(-releaseExponent * lnQ);
            return g + releaseK * lnQ;
        }
        const double q = pole + oneMinusPole / y;
        const double released = g + releaseK * std::log(q);
        y = pole * y + oneMinusPole;
        gain = std::exp(-released * ln10Over20Double);
        return released;
    };
    // The required reduction never exceeds (R - 1) times the level over the
    // released threshold, so below x = gRel R / (R - 1) it is at most the
    // released value, which stands. In linear terms, as 10^(x / 20) is the
    // detector over 10^(T/20) and e^(gRel/k) is Y: det < 10^(T/20) Y.
    auto attack = [&](double released, double& y, double& gain, float detector) noexcept
    {
        if ((double)detector < belowThreshold * y)
            return released;
        return gainComputerStep(detector, released, threshold, ratioMinusOne, attackFactor, kneeWidth,
                                releaseInvK, y, gain);
    };
    auto step = [&](double& g, double& y, double& gain, float detector) noexcept
    {
        g = attack(release(g, y, gain), y, gain, detector);
    };

    // Settled dial gains are the same for every sample; gliding ones get new
    // powers only while they still move.
    float inGain = fetDecibelsToGain(inDb), outGain = fetDecibelsToGain(outDb);
    float wetScale = outGain * mix;
    float lastInDb = inDb, lastOutDb = outDb;

    float inGains[gliding ? chunkSize : 1], wetScales[gliding ? chunkSize : 1];
    // Per sample the two channels side by side (left, right), or the one channel.
    constexpr int lanes = stereo ? 2 : 1;
    alignas(16) float detectors[lanes * chunkSize];
    alignas(16) float gains[lanes * chunkSize];

#if KELTO_FET_SSE2
    const __m128 b0 = _mm_set1_ps(k.b0), b1 = _mm_set1_ps(k.b1), b2 = _mm_set1_ps(k.b2);
    const __m128 a1 = _mm_set1_ps(k.a1), a2 = _mm_set1_ps(k.a2), linkShare = _mm_set1_ps(link);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 z1 = _mm_setr_ps(z1L, z1R, 0.0f, 0.0f), z2 = _mm_setr_ps(z2L, z2R, 0.0f, 0.0f);
#endif

    for (int base = 0; base < numSamples; base += chunkSize)
    {
        const int count = std::min(chunkSize, numSamples - base);
        float* const outL = left + base;
        float* const outR = stereo ? right + base : nullptr;

        // Dial gains and detector levels, linked toward the louder channel.
        for (int i = 0; i < count; ++i)
        {
            if constexpr (gliding)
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
                inGains[i] = inGain;
                wetScales[i] = wetScale;
            }

            if constexpr (stereo)
            {
#if KELTO_FET_SSE2
                // Both channels in two float lanes: the same single-precision steps.
                const __m128 v = _mm_mul_ps(_mm_setr_ps(outL[i], outR[i], 0.0f, 0.0f), _mm_set1_ps(inGain));
                __m128 d = v;
                if constexpr (filtered)
                {
                    d = _mm_add_ps(_mm_mul_ps(b0, v), z1);
                    z1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, v), _mm_mul_ps(a1, d)), z2);
                    z2 = _mm_sub_ps(_mm_mul_ps(b2, v), _mm_mul_ps(a2, d));
                }
                d = _mm_and_ps(d, absMask);
                const __m128 loudest = _mm_max_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 2, 0, 1)));
                d = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(loudest, d), linkShare));
                _mm_storel_pi(reinterpret_cast<__m64*>(detectors + 2 * i), d);
#else
                const float vL = outL[i] * inGain, vR = outR[i] * inGain;
                float dL = std::abs(filtered ? processBiquad(vL, z1L, z2L, k) : vL);
                float dR = std::abs(filtered ? processBiquad(vR, z1R, z2R, k) : vR);
                const float loudest = std::max(dL, dR);
                dL += (loudest - dL) * link;
                dR += (loudest - dR) * link;
                detectors[2 * i] = dL;
                detectors[2 * i + 1] = dR;
#endif
            }
            else
            {
                const float v = outL[i] * inGain;
                detectors[i] = std::abs(filtered ? processBiquad(v, z1L, z2L, k) : v);
            }
        }

        // Gain computer.
        if constexpr (!stereo)
            for (int i = 0; i < count; ++i)
            {
                step(gL, yL, gainL, detectors[i]);
                gains[i] = (float)gainL;
            }
        else
        {
#if KELTO_FET_SSE2
            if (seriesRelease)
            {
                // Both channels' releases in two double lanes; only a channel
                // over its threshold leaves the lanes for the gain computer.
                const __m128d one = _mm_set1_pd(1.0), step1mM = _mm_set1_pd(oneMinusPole);
                const __m128d m = _mm_set1_pd(pole);
                const __m128d kRelease = _mm_set1_pd(releaseK), exponent = _mm_set1_pd(-releaseExponent);
                const __m128d below = _mm_set1_pd(belowThreshold);
                __m128d g = _mm_setr_pd(gL, gR), y = _mm_setr_pd(yL, yR), gain = _mm_setr_pd(gainL, gainR);
                for (int i = 0; i < count; ++i)
                {
                    // A reduction of exactly 0 comes with Y = 1 and G = 1, which this
                    // release leaves exactly as they are: no lane needs masking.
                    const __m128d u = _mm_div_pd(_mm_mul_pd(step1mM, _mm_sub_pd(one, y)), y);
                    const __m128d lnQ = smallLog1p(u);
                    const __m128d released = _mm_add_pd(g, _mm_mul_pd(kRelease, lnQ));
                    y = _mm_add_pd(_mm_mul_pd(m, y), step1mM);
                    gain = _mm_mul_pd(gain, smallExp(_mm_mul_pd(exponent, lnQ)));

                    const __m128d det = _mm_cvtps_pd(
                        _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(detectors + 2 * i))));
                    const int held = _mm_movemask_pd(_mm_cmplt_pd(det, _mm_mul_pd(below, y)));
                    g = released;
                    if (held != 3)
                    {
                        alignas(16) double gs[2], ys[2], gainsNow[2];
                        _mm_store_pd(gs, g);
                        _mm_store_pd(ys, y);
                        _mm_store_pd(gainsNow, gain);
                        for (int c = 0; c < 2; ++c)
                            if ((held & (1 << c)) == 0)
                                gs[c] = gainComputerStep(detectors[2 * i + c], gs[c], threshold,
                                                         ratioMinusOne, attackFactor, kneeWidth, releaseInvK,
                                                         ys[c], gainsNow[c]);
                        g = _mm_load_pd(gs);
                        y = _mm_load_pd(ys);
                        gain = _mm_load_pd(gainsNow);
                    }
                    _mm_storel_pi(reinterpret_cast<__m64*>(gains + 2 * i), _mm_cvtpd_ps(gain));
                }
                _mm_storel_pd(&gL, g);
                _mm_storeh_pd(&gR, g);
                _mm_storel_pd(&yL, y);
                _mm_storeh_pd(&yR, y);
                _mm_storel_pd(&gainL, gain);
                _mm_storeh_pd(&gainR, gain);
            }
            else
#endif
                for (int i = 0; i < count; ++i)
                {
                    step(gL, yL, gainL, detectors[2 * i]);
                    step(gR, yR, gainR, detectors[2 * i + 1]);
                    gains[2 * i] = (float)gainL;
                    gains[2 * i + 1] = (float)gainR;
                }
        }

        // Output: the dials act on the wet path only.
        int i = 0;
#if KELTO_FET_SSE2
        if constexpr (stereo)
        {
            const __m128 dry = _mm_set1_ps(dryMix), trim = _mm_set1_ps(trimGain);
            for (; i + 4 <= count; i += 4)
            {
                const __m128 in = gliding ? _mm_loadu_ps(inGains + i) : _mm_set1_ps(inGain);
                const __m128 wet = gliding ? _mm_loadu_ps(wetScales + i) : _mm_set1_ps(wetScale);
                const __m128 pairs01 = _mm_load_ps(gains + 2 * i), pairs23 = _mm_load_ps(gains + 2 * i + 4);
                const __m128 gLeft = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 gRight = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 xL = _mm_loadu_ps(outL + i), xR = _mm_loadu_ps(outR + i);
                _mm_storeu_ps(outL + i,
                              _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(gLeft, _mm_mul_ps(xL, in)), wet),
                                                    _mm_mul_ps(dry, xL)),
                                         trim));
                _mm_storeu_ps(outR + i,
                              _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(gRight, _mm_mul_ps(xR, in)), wet),
                                                    _mm_mul_ps(dry, xR)),
                                         trim));
            }
        }
#endif
        for (; i < count; ++i)
        {
            const float in = gliding ? inGains[i] : inGain, wet = gliding ? wetScales[i] : wetScale;
            const float xL = outL[i];
            outL[i] = (gains[lanes * i] * (xL * in) * wet + dryMix * xL) * trimGain;
            if constexpr (stereo)
            {
                const float xR = outR[i];
                outR[i] = (gains[2 * i + 1] * (xR * in) * wet + dryMix * xR) * trimGain;
            }
        }
    }

#if KELTO_FET_SSE2
    if constexpr (stereo)
    {
        alignas(16) float lanesOut[8];
        _mm_store_ps(lanesOut, z1);
        _mm_store_ps(lanesOut + 4, z2);
        z1L = lanesOut[0];
        z1R = lanesOut[1];
        z2L = lanesOut[4];
        z2R = lanesOut[5];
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

/*
 * Compresses one or two channels in place, with the detector fed from the same input that receives
 * the gain. process reads the atomic parameters once, condenses them into a Setup and picks one of
 * eight run instantiations, so a parameter change takes effect with the next buffer. run takes
 * each chunk through mean squares, levels in dB, envelopes, gains and colour, each pass reading
 * arrays that an earlier one filled. Filter, detector and envelope state is loaded into locals at
 * the start and written back at the end, which makes consecutive buffers join up. A new sample
 * rate goes through prepare, which also clears that state.
 */
#include "dsp/VcaEngine.h"

#include "dsp/SidechainFilter.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
// Left undefined on other targets, it counts as 0 in #if, and run then uses its scalar loops.
#define KELTO_VCA_SSE2 1
#endif

namespace dsp_engines
{
namespace
{
constexpr float floorDb = -140.0f;
constexpr float ln10Over20 = 0.115129254649702284f;    // 10^(x/20) = e^(x ln10/20)
constexpr float twentyOverLn10 = 8.68588963806503655f; // 20 log10(x) = 20/ln10 ln(x)
constexpr float tenOverLn10 = 4.34294481903251828f;    // 10 log10(p): the level of a mean square p


// Knee of 4 dB centred on the (shifted) threshold, from the level over it.
inline float kneeFromOver(float over, float slope) noexcept
{
    // Below the knee there is no reduction, above it the full slope applies, and a parabola joins
    // them. At over = 2, t is 4 and slope * 16 * 0.125 equals slope * 2, so value and steepness
    // both meet the straight part. With slope 0.75 a level right on the threshold gives 0.75 * 4 *
    // 0.125 = 0.375 dB.
    if (over <= -2.0f)
        return 0.0f;
    if (over >= 2.0f)
        return slope * over;
    const float t = over + 2.0f;
    return slope * (t * t) * 0.125f;
}

inline float slopeForRatio(float ratio) noexcept
{
    // Reduction per dB over the threshold: ratio 4 gives 0.75. Ratios below 1 count as 1 and give
    // slope 0, so the curve never expands.
    return 1.0f - 1.0f / std::max(1.0f, ratio);
}

// Saturation strength: 0.057 at no reduction up to 0.065 from 10 dB on.
inline double colourAmount(double gainReductionDb) noexcept
{
    // At 5 dB of reduction this is 0.057 + 0.008 * 0.5 = 0.061.
    return 0.057 + 0.008 * std::clamp(gainReductionDb * 0.1, 0.0, 1.0);
}

// Step size of a one-pole smoother, called with -1 / (seconds * rate): 10 ms at 48 kHz is -1/480,
// which gives about 0.00208 per sample.
inline float oneMinusExp(float x) noexcept
{
    return 1.0f - std::exp(x);
}
} // namespace

float vcaDecibelsToGain(float x) noexcept
{
    // The exponential alone would still give 1e-7 at the floor; the exact 0 makes a makeup or trim
    // at -140 dB mute its path.
    return x > floorDb ? std::exp(x * ln10Over20) : 0.0f;
}

float vcaGainToDecibels(float x) noexcept
{
    // 1e-7 is exactly where the logarithm reaches -140 dB, so the curve has no jump there, and
    // zero or negative input never reaches std::log.
    return x > 1e-7f ? twentyOverLn10 * std::log(x) : floorDb;
}

float vcaThresholdShiftDb(float ratio) noexcept
{
    // Ratio 2 raises the threshold by 0.75 dB. The shift is 0 at 2.5 and again at 8, so it changes
    // without a jump while the ratio is swept.
    if (ratio <= 2.5f)
        return 1.5f * (2.5f - ratio);
    // Ratio 14 gives -0.75 dB; from 20 on the shift stays at -1.5 dB.
    if (ratio >= 8.0f)
        return -1.5f * std::min(1.0f, (ratio - 8.0f) / 12.0f);
    return 0.0f;
}

float vcaKneeGain(float levelDb, float thresholdDb, float ratio) noexcept
{
    // The threshold is used as passed in. process adds vcaThresholdShiftDb itself, so a caller
    // that wants the engine's actual curve must do the same. Level -10, threshold -18 and ratio 4
    // give 8 * 0.75 = 6 dB.
    return kneeFromOver(levelDb - thresholdDb, slopeForRatio(ratio));
}

float vcaSaturate(float u, float gainReductionDb) noexcept
{
    // Computed in double, as in the SSE2 branch of run, which repeats this formula; the two must
    // change together. The strength is never 0, so the curve also acts without reduction: u = 1
    // gives 1 / sqrt(1.057), about 0.973.
    const double x = u;
    return static_cast<float>(x / std::sqrt(1.0 + colourAmount(gainReductionDb) * x * x));
}

// Filled by process and only read by run, so the values stay constant over a whole buffer.
struct VcaEngine::Setup
{
    BiquadCoefficients filter;
    // Already includes the ratio-dependent shift.
    float thresholdDb;
    float slope;
    float rmsCoef;
    float attackCoef;
    // The slow pair of coefficients is read by run only in the automatic release.
    float slowAttackCoef;
    float fastReleaseCoef;
    float slowReleaseCoef;
    float wetGain; // makeup x wet share
    float dry;
    float trimGain;
    float link;
};

void VcaEngine::prepare(const juce::dsp::ProcessSpec& spec)
{
    // Block size and channel count of the spec are not needed: process takes both from the buffer,
    // and run works in arrays of fixed size.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    reset();
}

// Clears the signal state only; the parameters and the sample rate stay as they are.
void VcaEngine::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        filterZ1[c] = filterZ2[c] = 0.0f;
        meanSquare[c] = 0.0f;
        fastEnvelopeDb[c] = slowEnvelopeDb[c] = 0.0f;
    }
    lastGainReductionDb = 0.0f;
}

void VcaEngine::process(juce::AudioBuffer<float>& buffer)
{
    // Channels after the second are left untouched.
    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    // Besides saving work, this guards the end of run, which indexes the last sample and needs at
    // least one.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Decaying detector and envelope state would otherwise settle on denormals
    // in silence when the caller runs without flushing.
    const juce::ScopedNoDenormals noDenormals;

    // sampleRate is a public field that can be set without prepare, so the fallback is repeated
    // before anything is divided by it.
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto fsF = static_cast<float>(fs);

    // Relaxed loads are enough because each parameter stands alone and no other data is published
    // through it.
    const float threshold = thresholdDb.load(std::memory_order_relaxed);
    const float r = ratio.load(std::memory_order_relaxed);
    const float attack = attackMs.load(std::memory_order_relaxed);
    const float release = releaseMs.load(std::memory_order_relaxed);
    const float makeup = makeupDb.load(std::memory_order_relaxed);
    const float trim = outputTrimDb.load(std::memory_order_relaxed);
    const float mix = mixPercent.load(std::memory_order_relaxed);
    const float linkPercent = stereoLinkPercent.load(std::memory_order_relaxed);
    const float hpHz = sidechainHpHz.load(std::memory_order_relaxed);
    const bool hpForced = sidechainEnabled.load(std::memory_order_relaxed);

    Setup s;
    s.trimGain = vcaDecibelsToGain(trim);
    // A mix of 25 gives wet 0.25 and dry 0.75. Makeup scales only the wet share; the trim later
    // scales the sum.
    const float wet = mix * 0.01f;
    s.wetGain = vcaDecibelsToGain(makeup) * wet;
    s.dry = 1.0f - wet;
    s.link = linkPercent * 0.01f;

    // The flag turns the filter on even for a corner at or below 10 Hz, which the design then
    // raises to 10 Hz.
    const bool filtered = hpForced || hpHz > 10.0f;
    s.filter = filtered ? designSidechainHighPass(hpHz, fs) : BiquadCoefficients::identity();

    // Threshold -18 at ratio 2 becomes -17.25; at ratio 20 it becomes -19.5.
    s.thresholdDb = threshold + vcaThresholdShiftDb(r);
    s.slope = slopeForRatio(r);

    // The mean square is averaged with a fixed time constant of 10 ms, independent of attack and
    // release.
    s.rmsCoef = oneMinusExp(-1.0f / (0.01f * fsF));
    // The 0.01 ms minimum keeps the time constant positive, so an attack of 0 does not divide by
    // zero.
    const float attackSeconds = std::max(0.01f, attack) * 0.001f;
    s.attackCoef = oneMinusExp(-1.0f / (attackSeconds * fsF));

    const bool autoRelease = release >= autoReleaseFromMs;
    float fastReleaseSeconds, slowReleaseSeconds;
    if (autoRelease)
    {
        // In automatic mode the release setting only selects the mode. The slow envelope charges
        // 14.5 times slower than the fast one, 145 ms for a 10 ms attack, so a short peak hardly
        // fills it and recovers in the fast 80 ms, while sustained reduction lets go over 1.2 s.
        s.slowAttackCoef = oneMinusExp(-1.0f / (14.5f * attackSeconds * fsF));
        fastReleaseSeconds = 0.08f;
        slowReleaseSeconds = 1.2f;
    }
    else
    {
        s.slowAttackCoef = s.attackCoef;
        fastReleaseSeconds = slowReleaseSeconds = std::max(0.001f, release * 0.001f);
    }
    s.fastReleaseCoef = oneMinusExp(-1.0f / (fsF * fastReleaseSeconds));
    s.slowReleaseCoef = oneMinusExp(-1.0f / (fsF * slowReleaseSeconds));

    float* left = buffer.getWritePointer(0);
    float* right = numChannels == 2 ? buffer.getWritePointer(1) : nullptr;

    // The three switches become template arguments, so the sample loops carry no tests for them.
    if (numChannels == 2)
    {
        if (filtered)
            autoRelease ? run<true, true, true>(left, right, numSamples, s)
                        : run<true, true, false>(left, right, numSamples, s);
        else
            autoRelease ? run<true, false, true>(left, right, numSamples, s)
                        : run<true, false, false>(left, right, numSamples, s);
    }
    else
    {
        if (filtered)
            autoRelease ? run<false, true, true>(left, right, numSamples, s)
                        : run<false, true, false>(left, right, numSamples, s);
        else
            autoRelease ? run<false, false, true>(left, right, numSamples, s)
                        : run<false, false, false>(left, right, numSamples, s);
    }
}

// Needs numSamples of at least 1, and a valid right pointer when stereo is set; in mono, right is
// null and never touched.
template <bool stereo, bool filtered, bool autoRelease>
void VcaEngine::run(float* left, float* right, int numSamples, const Setup& s) noexcept
{
    // The per-sample steps run as passes over short chunks: the recurrences
    // (filter, mean square, envelopes) stay in registers, and the library
    // calls for the logarithms and powers run in loops of their own instead
    // of forcing the whole state to the stack around every call. Each sample
    // still goes through exactly the same operations in the same order.
    constexpr int chunkSize = 64;
    constexpr float msFloor = 1e-12f;     // keeps channel levels at -120 dB or more
    constexpr float linkMsFloor = 1e-14f; // root of 1e-7: the -140 dB floor

    const BiquadCoefficients k = s.filter;
    float z1L = filterZ1[0], z2L = filterZ2[0], z1R = filterZ1[1], z2R = filterZ2[1];
    float msL = meanSquare[0], msR = meanSquare[1];
    float fastL = fastEnvelopeDb[0], fastR = fastEnvelopeDb[1];
    float slowL = slowEnvelopeDb[0], slowR = slowEnvelopeDb[1];

    const float te = s.thresholdDb, slope = s.slope, rmsCoef = s.rmsCoef;
    const float attackCoef = s.attackCoef, slowAttackCoef = s.slowAttackCoef;
    const float fastReleaseCoef = s.fastReleaseCoef, slowReleaseCoef = s.slowReleaseCoef;
    const float wetGain = s.wetGain, dry = s.dry, trimGain = s.trimGain, link = s.link;
    const bool linked = stereo && link > 0.0f;
    // At full link both channels take the mean-power level itself.
    const bool fullLink = linked && link == 1.0f;

    float powerL[chunkSize], powerR[chunkSize];
    float levelL[chunkSize], levelR[chunkSize], meanLevel[chunkSize];
    float reductionL[chunkSize], reductionR[chunkSize];
    float gainL[chunkSize], gainR[chunkSize];

    for (int base = 0; base < numSamples; base += chunkSize)
    {
        // 150 samples run as chunks of 64, 64 and 22. Only the first count entries of the arrays
        // are valid in a chunk.
        const int count = std::min(chunkSize, numSamples - base);
        float* const outL = left + base;
        float* const outR = stereo ? right + base : nullptr;

        // Detector signal and mean squares.
#if KELTO_VCA_SSE2
        if constexpr (stereo)
        {
            // Both channels in two float lanes: the same single-precision steps.
            const __m128 b0 = _mm_set1_ps(k.b0), b1 = _mm_set1_ps(k.b1), b2 = _mm_set1_ps(k.b2);
            const __m128 a1 = _mm_set1_ps(k.a1), a2 = _mm_set1_ps(k.a2), coef = _mm_set1_ps(rmsCoef);
            __m128 z1 = _mm_setr_ps(z1L, z1R, 0.0f, 0.0f), z2 = _mm_setr_ps(z2L, z2R, 0.0f, 0.0f);
            __m128 ms = _mm_setr_ps(msL, msR, 0.0f, 0.0f);
            for (int i = 0; i < count; ++i)
            {
                // The upper two lanes carry zeros and are ignored when the results are stored.
                __m128 d = _mm_setr_ps(outL[i], outR[i], 0.0f, 0.0f);
                if constexpr (filtered)
                {
                    const __m128 x = d;
                    d = _mm_add_ps(_mm_mul_ps(b0, x), z1);
                    // Must come before z2 is updated: it needs the new output in d and the old z2,
                    // as processBiquad does.
                    z1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, x), _mm_mul_ps(a1, d)), z2);
                    z2 = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, d));
                }
                ms = _mm_add_ps(ms, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d, d), ms), coef));
                alignas(16) float lanes[4];
                _mm_store_ps(lanes, ms);
                powerL[i] = lanes[0];
                powerR[i] = lanes[1];
            }
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, z1);
            z1L = lanes[0];
            z1R = lanes[1];
            _mm_store_ps(lanes, z2);
            z2L = lanes[0];
            z2R = lanes[1];
            _mm_store_ps(lanes, ms);
            msL = lanes[0];
            msR = lanes[1];
        }
        else
#endif
            for (int i = 0; i < count; ++i)
            {
                const float xL = outL[i];
                // In mono the right detector mirrors the left, so its mean square keeps following
                // the signal, while the right filter state rests.
                const float xR = stereo ? outR[i] : xL;
                float dL = xL, dR = xR;
                if constexpr (filtered)
                {
                    dL = processBiquad(xL, z1L, z2L, k);
                    dR = stereo ? processBiquad(xR, z1R, z2R, k) : dL;
                }
                msL += (dL * dL - msL) * rmsCoef;
                msR += (dR * dR - msR) * rmsCoef;
                powerL[i] = msL;
                powerR[i] = msR;
            }

        // Channel levels, pulled toward the level of the mean power when linked;
        // the logarithms of the chunk run in vector passes.
        if (fullLink)
        {
            // The vector logarithm accepts only positive normal numbers, so silence is lifted to
            // the floor first.
            for (int i = 0; i < count; ++i)
                levelL[i] = std::max((powerL[i] + powerR[i]) * 0.5f, linkMsFloor);
            vector_math::log(levelL, levelL, count);
            for (int i = 0; i < count; ++i)
            {
                // Computed again because the logarithm overwrote levelL in place. Powers 0.1 and 0
                // average to 0.05, so both channels get about -13 dB.
                const float meanPower = (powerL[i] + powerR[i]) * 0.5f;
                levelL[i] = levelR[i] = meanPower > linkMsFloor ? tenOverLn10 * levelL[i] : floorDb;
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                levelL[i] = std::max(powerL[i], msFloor);
            vector_math::log(levelL, levelL, count);
            if constexpr (stereo)
            {
                for (int i = 0; i < count; ++i)
                    levelR[i] = std::max(powerR[i], msFloor);
                vector_math::log(levelR, levelR, count);
            }
            for (int i = 0; i < count; ++i)
            {
                levelL[i] *= tenOverLn10;
                if constexpr (stereo)
                    levelR[i] *= tenOverLn10;
            }
            if (linked)
            {
                for (int i = 0; i < count; ++i)
                    meanLevel[i] = std::max((powerL[i] + powerR[i]) * 0.5f, linkMsFloor);
                vector_math::log(meanLevel, meanLevel, count);
                for (int i = 0; i < count; ++i)
                {
                    const float meanPower = (powerL[i] + powerR[i]) * 0.5f;
                    const float lk = meanPower > linkMsFloor ? tenOverLn10 * meanLevel[i] : floorDb;
                    // Each channel moves the share link toward the common level. Powers 0.1 and
                    // 0.01 are -10 and -20 dB with a common -12.6 dB; at link 0.5 they become
                    // about -11.3 and -16.3 dB.
                    levelL[i] += (lk - levelL[i]) * link;
                    levelR[i] += (lk - levelR[i]) * link;
                }
            }
        }

        // Gain computer and ballistics. Fully linked channels whose envelopes
        // agree see the same levels and stay equal: one channel serves both.
        const bool shared = fullLink && fastL == fastR && slowL == slowR;
        for (int i = 0; i < count; ++i)
        {
            const float targetL = kneeFromOver(levelL[i] - te, slope);
            // Envelopes hold positive dB of reduction, so a rising target means more compression
            // and takes the attack coefficient.
            fastL += (targetL - fastL) * (targetL > fastL ? attackCoef : fastReleaseCoef);
            if constexpr (autoRelease)
                slowL += (targetL - slowL) * (targetL > slowL ? slowAttackCoef : slowReleaseCoef);
            else
                slowL = fastL;
            // The larger envelope wins. If both stood at 6 dB when the signal stopped, after 80 ms
            // the fast one is near 2.2 and the slow one near 5.6, so the slow one sets the rest of
            // the release.
            reductionL[i] = std::max(fastL, slowL);

            if (stereo && !shared)
            {
                // Equal levels share the target, but the right envelopes still advance on their
                // own: they may differ from the left after mono buffers or a lower link.
                const float targetR = levelR[i] == levelL[i] ? targetL : kneeFromOver(levelR[i] - te, slope);
                fastR += (targetR - fastR) * (targetR > fastR ? attackCoef : fastReleaseCoef);
                if constexpr (autoRelease)
                    slowR += (targetR - slowR) * (targetR > slowR ? slowAttackCoef : slowReleaseCoef);
                else
                    slowR = fastR;
                reductionR[i] = std::max(fastR, slowR);
            }
        }

        // Gains, in vector passes; -140 dB and below is silence.
        auto gainsOf = [count](const float* reduction, float* gain) noexcept
        {
            for (int i = 0; i < count; ++i)
                gain[i] = -reduction[i] * ln10Over20;
            vector_math::exp(gain, gain, count);
            // Needed because the exponential never returns 0 by itself.
            for (int i = 0; i < count; ++i)
                if (!(-reduction[i] > floorDb))
                    gain[i] = 0.0f;
        };
        gainsOf(reductionL, gainL);
        if constexpr (stereo)
        {
            if (shared)
            {
                // The envelope loop skipped the right channel, so its state and reductions are
                // filled in here; the next chunk's comparison, the colour pass and the meter read
                // them.
                fastR = fastL;
                slowR = slowL;
                std::copy_n(reductionL, count, reductionR);
                std::copy_n(gainL, count, gainR);
            }
            else
                gainsOf(reductionR, gainR);
        }

        // Colour of the compressed signal, mix, makeup and trim.
        for (int i = 0; i < count; ++i)
        {
            // The input is kept before the sample is overwritten, since the dry share needs it.
            const float xL = outL[i];
            if constexpr (stereo)
            {
                const float xR = outR[i];
#if KELTO_VCA_SSE2
                // Both channels' colour in one pair of double lanes.
                const __m128d u = _mm_cvtps_pd(_mm_setr_ps(gainL[i] * xL, gainR[i] * xR, 0.0f, 0.0f));
                const __m128d gr = _mm_cvtps_pd(_mm_setr_ps(reductionL[i], reductionR[i], 0.0f, 0.0f));
                // The same clamp to 0 .. 1 as in colourAmount, with its constants repeated here.
                const __m128d amount = _mm_add_pd(
                    _mm_set1_pd(0.057),
                    _mm_mul_pd(_mm_set1_pd(0.008),
                               _mm_min_pd(_mm_max_pd(_mm_mul_pd(gr, _mm_set1_pd(0.1)), _mm_setzero_pd()),
                                          _mm_set1_pd(1.0))));
                const __m128d root =
                    _mm_sqrt_pd(_mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_mul_pd(amount, u), u)));
                alignas(16) float sat[4];
                _mm_store_ps(sat, _mm_cvtpd_ps(_mm_div_pd(u, root)));
                const float sL = sat[0], sR = sat[1];
#else
                const float sL = vcaSaturate(gainL[i] * xL, reductionL[i]);
                const float sR = vcaSaturate(gainR[i] * xR, reductionR[i]);
#endif
                outL[i] = (sL * wetGain + xL * dry) * trimGain;
                outR[i] = (sR * wetGain + xR * dry) * trimGain;
            }
            else
            {
                // Mono uses vcaSaturate on every target, so its result must keep matching the
                // vector form above.
                outL[i] = (vcaSaturate(gainL[i] * xL, reductionL[i]) * wetGain + xL * dry) * trimGain;
            }
        }
    }

    // Index of the final sample within the last chunk: for 150 samples, 149 % 64 = 21.
    const int last = (numSamples - 1) % chunkSize;
    const float grL = reductionL[last];
    const float grR = stereo ? reductionR[last] : grL;

    filterZ1[0] = z1L;
    filterZ2[0] = z2L;
    filterZ1[1] = z1R;
    filterZ2[1] = z2R;
    meanSquare[0] = msL;
    meanSquare[1] = msR;
    fastEnvelopeDb[0] = fastL;
    slowEnvelopeDb[0] = slowL;
    // In mono the right envelopes keep the values of the last stereo call.
    if constexpr (stereo)
    {
        fastEnvelopeDb[1] = fastR;
        slowEnvelopeDb[1] = slowR;
    }
    // The meter shows the more reduced channel at the buffer's last sample, not the peak over the
    // buffer.
    lastGainReductionDb = std::max(grR, grL);
}

} // namespace dsp_engines

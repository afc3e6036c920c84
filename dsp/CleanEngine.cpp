/*
 * Turns each sample's detector level into a gain reduction in dB, smooths it over time and applies
 * it to the audio in place. The detector takes a high-passed copy of the input while the gain acts
 * on the unfiltered samples, so the filter shapes only the reaction. Filter and envelope state
 * carries over from one block to the next, which lets a stream be cut into blocks of any length.
 * Filter and time coefficients are derived anew in each process call from the stored sample rate,
 * so prepare must run when the rate changes.
 */
#include "dsp/CleanEngine.h"

#include "dsp/SidechainFilter.h"

#include <algorithm>
#include <cmath>

namespace dsp_engines
{

float cleanDecibelsToGain(float x) noexcept
{
    return x > -140.0f ? std::pow(10.0f, 0.05f * x) : 0.0f;
}

float cleanGainToDecibels(float x) noexcept
{
    return x > 1e-7f ? 20.0f * std::log10(x) : -140.0f;
}

float cleanKneeGain(float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const float halfKnee = kneeDb * 0.5f;
    const float over = levelDb - thresholdDb;
    if (over <= -halfKnee)
        return 0.0f;
    // DB of reduction per dB over the threshold: ratio 4 gives 0.75, so 8 dB over is cut by 6 dB.
    const float slope = 1.0f - 1.0f / std::max(1.0f, ratio);
    if (over >= halfKnee)
        return slope * over;
    const float t = over + halfKnee;
    // This parabola meets both straight parts without a step. With ratio 4 and a 6 dB knee, a
    // level at the threshold has t = 3 and gets 0.75 * 9 / 12 = 0.56 dB; at 3 dB over, t = 6 gives
    // 2.25 dB, the same as slope * over.
    return slope * t * t / (2.0f * std::max(0.001f, kneeDb));
}

void CleanEngine::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
    reset();
}

void CleanEngine::reset()
{
    for (int c = 0; c < 2; ++c)
        filterZ1[c] = filterZ2[c] = envelopeDb[c] = 0.0f;
    lastGainReductionDb = 0.0f;
}

void CleanEngine::process(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Released envelopes and filter state would otherwise settle on denormals.
    const juce::ScopedNoDenormals noDenormals;

    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto fsF = static_cast<float>(fs);

    const float threshold = thresholdDb.load(std::memory_order_relaxed);
    const float r = ratio.load(std::memory_order_relaxed);
    const float knee = kneeDb.load(std::memory_order_relaxed);
    const float attack = attackMs.load(std::memory_order_relaxed);
    const float release = releaseMs.load(std::memory_order_relaxed);
    const float makeup = makeupDb.load(std::memory_order_relaxed);
    const float trim = outputTrimDb.load(std::memory_order_relaxed);
    const float mix = mixPercent.load(std::memory_order_relaxed);
    const float linkPercent = stereoLinkPercent.load(std::memory_order_relaxed);
    const float hpHz = sidechainHpHz.load(std::memory_order_relaxed);
    const bool hpForced = sidechainEnabled.load(std::memory_order_relaxed);

    const float trimGain = cleanDecibelsToGain(trim);
    const float makeupGain = cleanDecibelsToGain(makeup);
    const float wet = mix * 0.01f, dry = 1.0f - wet;
    const float link = linkPercent * 0.01f;
    // One-pole coefficients: 10 ms at 48000 Hz is 480 samples, giving exp(-1/480), about 0.998.
    // The lower limits on both times keep the divisor above zero.
    const float attackCoef = std::exp(-1.0f / (std::max(0.01f, attack) * 0.001f * fsF));
    const float releaseCoef = std::exp(-1.0f / (std::max(1.0f, release) * 0.001f * fsF));

    const bool filtered = hpForced || hpHz > 10.0f;
    const BiquadCoefficients k =
        filtered ? designSidechainHighPass(hpHz, fs) : BiquadCoefficients::identity();

    const bool stereo = numChannels == 2;
    const bool linked = stereo && link > 0.0f;
    float* left = buffer.getWritePointer(0);
    float* right = stereo ? buffer.getWritePointer(1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x0 = left[i];
        const float x1 = stereo ? right[i] : x0;

        float d0 = x0, d1 = x1;
        if (filtered)
        {
            d0 = processBiquad(x0, filterZ1[0], filterZ2[0], k);
            // In mono the second detector copies the first, and the second filter's state is not
            // advanced.
            d1 = stereo ? processBiquad(x1, filterZ1[1], filterZ2[1], k) : d0;
        }

        // The -140 dB floor keeps silence finite; minus infinity in both channels would make the
        // linking differences NaN.
        float level0 = cleanGainToDecibels(std::abs(d0));
        float level1 = cleanGainToDecibels(std::abs(d1));
        if (linked)
        {
            // Taken before either level changes, so both channels move toward the same value. At
            // 50 % link, levels of -10 and -20 dB become -10 and -15 dB.
            const float loudest = std::max(level0, level1);
            level0 += (loudest - level0) * link;
            level1 += (loudest - level1) * link;
        }

        const float target[2] = {cleanKneeGain(level0, threshold, r, knee),
                                 cleanKneeGain(level1, threshold, r, knee)};
        for (int c = 0; c < numChannels; ++c)
        {
            float& env = envelopeDb[c];
            // The envelope is smoothed in dB: a rising reduction uses the attack time, a falling
            // one the release time.
            env += (target[c] - env) * (target[c] > env ? 1.0f - attackCoef : 1.0f - releaseCoef);
        }

        // Makeup gain acts on the compressed path only, while the trim scales the whole mix.
        left[i] = (makeupGain * cleanDecibelsToGain(-envelopeDb[0]) * x0 * wet + x0 * dry) * trimGain;
        if (stereo)
            right[i] = (makeupGain * cleanDecibelsToGain(-envelopeDb[1]) * x1 * wet + x1 * dry) * trimGain;
    }

    lastGainReductionDb = std::max(envelopeDb[1], envelopeDb[0]);
}

} // namespace dsp_engines

/*
 * Turns a mid/side capture into level, activity, dynamics, onset and spectral measurements, and on
 * request a source class. extractFeatures drives the rest in a fixed order: the peak sets the
 * activity threshold, the threshold selects the active frames, and the first and last active frame
 * bound the span that the onset and spectrum passes read. classify comes last because it works
 * purely on the numbers already stored in the record. The helpers hold no shared state;
 * intermediate results travel in small structs such as PowerSums, Spectrum and Onsets.
 */
#include "listen/FeatureExtraction.h"

#include "listen/AcousticFeatureExtractor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ai
{

std::int64_t samplesIn(double seconds, double sampleRate) noexcept
{
    // The lower bound of 1 matters to the callers, which use the result as a loop step: a 2 ms hop
    // at 100 Hz is 0.2 samples, rounds to 0 and would never advance. At 44.1 kHz the same hop is
    // 88.2 samples and becomes 88.
    const double samples = std::round(seconds * sampleRate);
    // Bounded so that the conversion is defined for any rate; no capture comes near it.
    return (std::int64_t)std::clamp(samples, 1.0, 9.0e15);
}

int spectrumOrder(double sampleRate) noexcept
{
    // About 85 ms: 4096 bins at 44.1 and 48 kHz.
    const double order = std::round(std::log2(0.08533333333333333 * sampleRate));
    // A rate of 0 gives log2 = -infinity, which is replaced by order 10 before the cast to int.
    // Very low rates meet the lower bound as well: 8 kHz gives about 683 samples, rounds to order
    // 9 and is raised to 10.
    return (int)std::clamp(std::isfinite(order) ? order : 10.0, 10.0, 15.0);
}

namespace
{

// Activity frames: 512 samples at 48 kHz.
constexpr double activityFrameSeconds = 0.010666666666666666;
// Onset envelope hop: 2 ms.
constexpr double envelopeHopSeconds = 0.002;
// Frames below this share of the peak (26 dB down) are not active.
constexpr float activityShareOfPeak = 0.05f;

// Onset test, in envelope steps of 2 ms.
constexpr std::size_t onsetLookAhead = 5;    // the level 10 ms on
// The window starts at the look-ahead step itself, so it covers t + 5 to t + 14.
constexpr std::size_t onsetPeakSteps = 10;   // the peak is searched over the next 20 ms
constexpr std::size_t decayOffset = 25;      // the later level begins 50 ms after the peak
constexpr std::size_t decaySteps = 25;       // and is averaged over 50 ms
// The loop's own increment adds one more step, making 50 steps of 2 ms.
constexpr std::size_t onsetSkip = 49;        // after a candidate the next test is 100 ms later
// The furthest step one test reads is t + 5 + 9 + 25 + 24 = t + 63, so this must grow along with
// any of the four counts above.
constexpr std::size_t minimumEnvelope = 66;  // steps needed for one test
// The envelope holds power, so ratios convert with 10 * log10: 6.31 is 8 dB and 1.413 is 1.5 dB.
constexpr double onsetRise = 6.31;           // about 8 dB over 10 ms
constexpr double onsetDecay = 1.413;         // the peak stands 1.5 dB above its later level

// Sums of spectral power at or below this count as silence and are never used as divisors.
constexpr double silentPower = 1e-25;

struct ClassTexts
{
    const char* label;
    const char* description;
};

// Code 6 has no case of its own and takes the default texts. The pointers refer to string
// literals, so they stay valid after the return.
ClassTexts textsOf(int classCode)
{
    switch (classCode)
    {
        case 1: return {"推测低频打击乐", "快起衰减型瞬态"};
        case 2: return {"推测打击乐", "快起衰减型瞬态"};
        case 4: return {"推测人声或旋律主奏", "谐波发声伴随音色变化"};
        case 5: return {"推测混音或总线", "持续宽频复合动态"};
        case 8: return {"合唱或持续旋律（待确认）", "中频集中持续织体"};
        default: return {"推测乐器或持续音色", "音色与动态混合特征"};
    }
}

// The first matching rule wins, so the order is part of the result: percussion, then mix, then
// lead, then choir, and 6 when nothing fits. Band shares are percentages from 0 to 100, flatness
// and onset ratio run from 0 to 1.
int classify(const AcousticFeatures& f)
{
    const float lowShare = f.shareBelow60Percent + f.share60To250Percent;
    const float midShare = f.share250To2000Percent;
    const float highShare = f.share2000To6000Percent + f.shareAbove6000Percent;
    const float flat = f.spectralFlatness;
    // A single confirmed onset gives a ratio of 1 but is not repetitive. It still keeps the source
    // out of class 5, which tests the ratio alone.
    const bool repetitive = f.onsetCount >= 2 && f.onsetRatio >= 0.65f;
    const bool lowPercussive = lowShare > 75.0f && f.centroidHz < 300.0f && f.activePercent < 55.0f;

    // A low share of 80 %, a centroid of 120 Hz and 30 % activity give class 1 whatever the
    // flatness. The other two alternatives need some noise-like content and give class 2.
    if ((repetitive && flat >= 0.12f) || lowPercussive
        || (f.activePercent < 40.0f && f.crestDb >= 8.0f && flat > 0.08f))
        return lowPercussive ? 1 : 2;

    if (f.sideToMidRatio > 0.18f && f.activePercent > 70.0f && lowShare > 8.0f && midShare > 15.0f
        && highShare > 8.0f && flat > 0.035f && f.onsetRatio < 0.65f)
        return 5;

    // The first alternative's limits compare in double precision.
    const bool movingTimbre = f.bandVariation > 0.8 && f.centroidVariation > 0.35 && highShare > 0.6;
    // The limits on mid and high share leave very narrow mid-range material to the next rule: with
    // 3 % low, 95 % mid and 2 % high, a steady timbre and a flatness of 0.01, the source becomes
    // class 8.
    const bool steadyLead = midShare < 90.0f && highShare > 3.0f && f.sideToMidRatio < 0.35f && !repetitive;
    if (lowShare < 50.0f && midShare >= 40.0f && flat < 0.12f && (movingTimbre || steadyLead))
        return 4;

    if (lowShare < 15.0f && midShare > 70.0f && flat > 0.001f && flat < 0.12f)
        return 8;

    return 6;
}

// Mid and side with every non-finite sample replaced by 0; copies only when needed.
struct FiniteChannels
{
    // These point either into the capture or at the copies below. The capture must therefore
    // outlive this object, and the object has to stay where it was built.
    const std::vector<float>* mid;
    const std::vector<float>* side;
    std::vector<float> midCopy, sideCopy;

    explicit FiniteChannels(const ListenCapture& capture) : mid(&capture.mid), side(&capture.side)
    {
        const auto allFinite = [](const std::vector<float>& v)
        { return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); }); };
        if (allFinite(capture.mid) && allFinite(capture.side))
            return;
        const auto cleaned = [](const std::vector<float>& v)
        {
            std::vector<float> out(v);
            for (auto& x : out)
                if (!std::isfinite(x))
                    x = 0.0f;
            return out;
        };
        // Both channels are copied even if just one holds a bad sample, so that mid and side
        // always come from the same place.
        midCopy = cleaned(capture.mid);
        sideCopy = cleaned(capture.side);
        mid = &midCopy;
        side = &sideCopy;
    }
};

// Sums of M² and S² over [begin, end).
struct PowerSums
{
    double mid = 0.0, side = 0.0;
};

// With left = M + S and right = M - S, M² + S² equals (L² + R²) / 2, the mean power of the two
// channels. M = S = 0.5 gives left 1, right 0 and a sum of 0.5. This is what makes frame levels
// comparable with the left/right peak.
PowerSums powerOver(const float* m, const float* s, std::size_t begin, std::size_t end) noexcept
{
    PowerSums sums;
    for (std::size_t i = begin; i < end; ++i)
    {
        sums.mid += (double)m[i] * m[i];
        sums.side += (double)s[i] * s[i];
    }
    return sums;
}

// Standard deviation of values whose sum and sum of squares over count are given.
double deviation(double sum, double sumOfSquares, double count) noexcept
{
    const double mean = sum / count;
    // Rounding can push the difference slightly below 0 for nearly constant values; the bound
    // keeps the root from becoming NaN.
    return std::sqrt(std::max(0.0, sumOfSquares / count - mean * mean));
}

// Spectral sums of every frame and channel of the active span.
struct Spectrum
{
    static constexpr int octaveBands = 7;

    double flatnessNumerator = 0.0, flatnessDenominator = 0.0;
    double centroidWeighted = 0.0, centroidPower = 0.0;
    std::array<double, 5> shareBands{};
    // One row per frame that is not silent, pushed together with its entry in frameCentroids.
    // extractFeatures relies on both having the same length.
    std::vector<std::array<double, octaveBands>> bandRows;
    std::vector<double> frameCentroids;
};

int octaveBandOf(float f) noexcept
{
    static constexpr float edges[] = {60.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2400.0f, 4800.0f, 10000.0f};
    // Rejecting frequencies from the last edge up also ends the loop below inside the table. For
    // 1000 Hz it steps past 150, 300 and 600 and returns 3.
    if (f < edges[0] || f >= edges[7])
        return -1;
    int band = 0;
    while (f >= edges[band + 1])
        ++band;
    return band;
}

// The index order must match the shares array in extractFeatures. Frequencies below 20 Hz do not
// get here, as the caller skips them.
int shareBandOf(float f) noexcept
{
    if (f < 60.0f)
        return 0;
    if (f < 250.0f)
        return 1;
    if (f < 2000.0f)
        return 2;
    if (f < 6000.0f)
        return 3;
    return 4;
}

Spectrum measureSpectrum(const float* m, const float* s, std::size_t spanBegin, std::size_t spanEnd,
                         double fs, float activityThreshold)
{
    Spectrum spectrum;
    const int order = spectrumOrder(fs);
    const std::size_t size = std::size_t{1} << order;
    // A span shorter than one frame returns empty sums, for which extractFeatures substitutes a
    // flatness of 0, a centroid of 1000 Hz and shares of 0.
    if (spanEnd - spanBegin < size)
        return spectrum;

    const float binWidth = (float)(fs / (double)size);
    juce::dsp::FFT fft(order);
    std::vector<float> window(size);
    juce::dsp::WindowingFunction<float>::fillWindowingTables(window.data(), size,
                                                             juce::dsp::WindowingFunction<float>::hann, true);
    // The frequency-only transform works in place and needs room for twice the FFT size.
    std::vector<float> buffer(2 * size);

    // Frames overlap by half, and a remainder shorter than one frame at the end of the span is not
    // measured.
    for (std::size_t start = spanBegin; start + size <= spanEnd; start += size / 2)
    {
        std::array<double, Spectrum::octaveBands> bands{};
        double total = 0.0, centroid = 0.0;

        for (const float* channel : {m, s})
        {
            const float* x = channel + start;
            float largest = 0.0f;
            for (std::size_t i = 0; i < size; ++i)
                largest = std::max(largest, std::abs(x[i]));
            // Mid and side are gated separately, so a nearly silent side channel adds no noise
            // floor to the sums.
            if (largest < activityThreshold)
                continue;

            for (std::size_t i = 0; i < size; ++i)
                buffer[i] = x[i] * window[i];
            // The previous transform left its output here, so the upper half is cleared each time.
            std::fill(buffer.begin() + (std::ptrdiff_t)size, buffer.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform(buffer.data(), true);

            double logSum = 0.0, flatPower = 0.0;
            int flatBins = 0;
            // Bin 0 is skipped: a DC offset must not count as tone or level.
            for (std::size_t j = 1; j < size / 2; ++j)
            {
                const float f = (float)j * binWidth;
                const float magnitude = buffer[j];
                const double q = magnitude * magnitude;
                if (f >= 700.0f && f <= 6000.0f)
                {
                    logSum += std::log(std::max(1e-30, q));
                    flatPower += q;
                    ++flatBins;
                }
                if (f < 20.0f)
                    continue;
                total += q;
                centroid += f * q;
                spectrum.centroidWeighted += f * q;
                spectrum.centroidPower += q;
                if (const int band = octaveBandOf(f); band >= 0)
                    bands[(std::size_t)band] += q;
                spectrum.shareBands[(std::size_t)shareBandOf(f)] += q;
            }
            if (flatBins >= 1 && flatPower > silentPower)
            {
                // The bin count times the geometric mean goes over the summed power, so louder
                // frames weigh more in the final ratio. Two bins with powers 1 and 4 have a
                // geometric mean of 2 and add 4 to the numerator and 5 to the denominator, a
                // flatness of 0.8.
                spectrum.flatnessNumerator += flatBins * std::exp(logSum / flatBins);
                spectrum.flatnessDenominator += flatPower;
            }
        }

        if (total > silentPower)
        {
            // The total also holds energy from 20 to 60 Hz and from 10 kHz up, so a row may sum to
            // less than 1. Dividing by it makes rows independent of the frame's loudness.
            for (auto& b : bands)
                b /= total;
            spectrum.bandRows.push_back(bands);
            spectrum.frameCentroids.push_back(centroid / total);
        }
    }
    return spectrum;
}

struct Onsets
{
    std::int32_t confirmed = 0, candidates = 0;
};

// Takes the power envelope and a floor in power, not amplitude. A candidate is a fast rise; it is
// confirmed when the level falls again afterwards, so a sustained note that starts abruptly counts
// as a candidate alone.
Onsets findOnsets(const std::vector<double>& envelope, double floor)
{
    Onsets onsets;
    if (envelope.size() < minimumEnvelope)
        return onsets;

    for (std::size_t t = 0; minimumEnvelope - 1 + t < envelope.size(); ++t)
    {
        const double current = envelope[t + onsetLookAhead];
        // The lower bound on the earlier level lets a rise out of silence count, while silence
        // followed by silence fails the ratio test even with a floor of 0.
        if (current < floor || current < onsetRise * std::max(1e-30, envelope[t]))
            continue;

        ++onsets.candidates;
        const auto peakBegin = envelope.begin() + (std::ptrdiff_t)(t + onsetLookAhead);
        const std::size_t peak =
            (std::size_t)(std::max_element(peakBegin, peakBegin + onsetPeakSteps) - envelope.begin());
        double later = 0.0;
        for (std::size_t k = 0; k < decaySteps; ++k)
            later += envelope[peak + decayOffset + k];
        later /= (double)decaySteps;
        // With a later average of 0.1 the peak must reach 0.1413: a peak of 0.2 is confirmed. With
        // a later average of 0.15 the limit is 0.212 and the same peak is not.
        if (envelope[peak] >= onsetDecay * later)
            ++onsets.confirmed;
        t += onsetSkip;
    }
    return onsets;
}

} // namespace

AcousticFeatures extractFeatures(const ListenCapture& capture, bool classifySource)
{
    AcousticFeatures features;
    const double fs = capture.sampleRate;
    if (!(std::isfinite(fs) && fs > 0.0) || capture.mid.size() != capture.side.size())
        return features;

    features.bpm = capture.bpm;
    features.timeSigNumerator = capture.timeSigNumerator;
    features.timeSigDenominator = capture.timeSigDenominator;
    features.sampleRate = fs;

    const FiniteChannels channels(capture);
    const float* m = channels.mid->data();
    const float* s = channels.side->data();
    const std::size_t n = channels.mid->size();

    // Peak of left (M + S) and right (M - S).
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max({peak, std::abs(m[i] - s[i]), std::abs(m[i] + s[i])});
    features.peakDb = toDecibels(peak);
    const float activityThreshold = activityShareOfPeak * peak;

    // Activity frames.
    const auto frame = (std::size_t)samplesIn(activityFrameSeconds, fs);
    std::vector<float> frameLevels;
    PowerSums active;
    std::size_t activeSamples = 0, spanBegin = 0, spanEnd = n;
    for (std::size_t start = 0; start < n; start += frame)
    {
        const std::size_t end = std::min(n, start + frame);
        const PowerSums sums = powerOver(m, s, start, end);
        const float rms = std::sqrt((float)(sums.mid + sums.side) / (float)(end - start));
        // The negated comparison also drops a frame whose level is NaN.
        if (!(rms >= activityThreshold))
            continue;
        frameLevels.push_back(toDecibels(rms));
        active.mid += sums.mid;
        active.side += sums.side;
        // Each active frame adds at least one sample, so a count of 0 marks the first one. The
        // span runs to the end of the last active frame and includes the pauses in between.
        if (activeSamples == 0)
            spanBegin = start;
        activeSamples += end - start;
        spanEnd = end;
    }

    if (activeSamples > 0)
    {
        const double a = (double)activeSamples;
        features.levelDb = toDecibels(std::sqrt((float)((active.mid + active.side) / a)));
        // The share is taken of the span, not the capture: 0.5 s of active frames spread over 2 s
        // gives 25 %, however much silence surrounds them.
        features.activePercent = std::clamp(
            (float)(a / std::max<double>(1.0, (double)(spanEnd - spanBegin)) * 100.0), 1.0f, 100.0f);
        features.sideToMidRatio =
            (float)(std::sqrt(active.side / a) / std::max(1e-15, std::sqrt(active.mid / a)));
    }
    else
    {
        // Reached for an empty capture, or when the peak is too brief to lift any frame: one
        // full-scale mid sample in 512 gives an RMS of about 0.044, below the 0.05 threshold. The
        // span then stays the whole capture and the crest becomes 12 dB.
        features.levelDb = features.peakDb - 12.0f;
        features.activePercent = 100.0f;
        features.sideToMidRatio = 0.0f;
    }
    features.crestDb = features.peakDb - features.levelDb;
    features.durationSeconds = (float)((double)n / fs);
    features.activeSeconds = (float)((double)activeSamples / fs);

    // Dynamic range: 10th to 90th percentile of the active frame levels.
    if (!frameLevels.empty())
    {
        std::sort(frameLevels.begin(), frameLevels.end());
        const float k = (float)frameLevels.size();
        // Truncation keeps both indices below the count for any non-empty list: 25 frames give
        // indices 2 and 22, a single frame gives 0 twice.
        const float low = frameLevels[(std::size_t)(0.1f * k)];
        const float high = frameLevels[(std::size_t)(0.9f * k)];
        features.dynamicRangeDb = std::max(0.0f, high - low);
    }
    else
    {
        features.dynamicRangeDb = 12.0f;
    }

    // Onsets from a 2 ms power envelope of the active span.
    const auto hop = (std::size_t)samplesIn(envelopeHopSeconds, fs);
    std::vector<double> envelope;
    envelope.reserve((spanEnd - spanBegin) / hop + 1);
    for (std::size_t start = spanBegin; start < spanEnd; start += hop)
    {
        const std::size_t end = std::min(spanEnd, start + hop);
        const PowerSums sums = powerOver(m, s, start, end);
        // Dividing by the actual length keeps a shortened last step on the same scale as the
        // others.
        envelope.push_back((sums.mid + sums.side) / (double)(end - start));
    }
    // The threshold is an amplitude and the envelope is power, hence the square.
    const Onsets onsets = findOnsets(envelope, (double)(activityThreshold * activityThreshold));
    features.onsetCount = onsets.confirmed;
    features.onsetRatio = onsets.candidates > 0 ? (float)onsets.confirmed / (float)onsets.candidates : 0.0f;

    // Spectrum.
    const Spectrum spectrum = measureSpectrum(m, s, spanBegin, spanEnd, fs, activityThreshold);
    features.spectralFlatness = spectrum.flatnessDenominator > 0.0
                                    ? (float)(spectrum.flatnessNumerator / spectrum.flatnessDenominator)
                                    : 0.0f;
    features.centroidHz = spectrum.centroidPower > silentPower
                              ? (float)(spectrum.centroidWeighted / spectrum.centroidPower)
                              : 1000.0f;

    // The tiny start value avoids 0 / 0 when no spectrum was measured; all shares then come out as
    // 0.
    double shareTotal = 1e-30;
    for (double band : spectrum.shareBands)
        shareTotal += band;
    float* shares[] = {&features.shareBelow60Percent, &features.share60To250Percent,
                       &features.share250To2000Percent, &features.share2000To6000Percent,
                       &features.shareAbove6000Percent};
    for (std::size_t i = 0; i < 5; ++i)
        *shares[i] = (float)(spectrum.shareBands[i] / shareTotal * 100.0);

    if (const double rows = (double)spectrum.bandRows.size(); rows > 0.0)
    {
        double variation = 0.0;
        for (std::size_t b = 0; b < (std::size_t)Spectrum::octaveBands; ++b)
        {
            double sum = 0.0, squares = 0.0;
            for (const auto& row : spectrum.bandRows)
            {
                sum += row[b];
                squares += row[b] * row[b];
            }
            // Adds up how much each band's share moves from frame to frame. A single frame has no
            // spread and gives 0.
            variation += deviation(sum, squares, rows);
        }
        features.bandVariation = (float)variation;

        double sum = 0.0;
        for (double c : spectrum.frameCentroids)
            sum += c;
        const double mean = sum / rows;
        double spread = 0.0;
        for (double c : spectrum.frameCentroids)
            spread += (c - mean) * (c - mean);
        // Spread relative to the mean: two frames at 1000 and 3000 Hz have mean 2000 and deviation
        // 1000, giving 0.5.
        features.centroidVariation = (float)(std::sqrt(spread / rows) / std::max(1.0, mean));
    }

    // Classification.
    const bool valid = features.peakDb > -90.0f && (double)activeSamples >= 0.12 * fs;
    if (!valid)
    {
        features.label = "有效音频不足";
        features.hint = "请播放包含代表性强弱变化的音频后重新监听。";
    }
    else if (classifySource)
    {
        features.classCode = classify(features);
        const ClassTexts texts = textsOf(features.classCode);
        features.label = texts.label;
        features.description = texts.description;
    }
    return features;
}

} // namespace ai

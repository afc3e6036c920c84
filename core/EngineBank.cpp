/*
 * Runs one block through the engine that the current mode selects and measures it on both sides.
 * process captures the untouched input and takes its peaks, compresses the buffer in place slice
 * by slice, then takes the output peaks. The last block's readings stay in plain fields, while the
 * hold values gather maxima across blocks until a reader exchanges them. prepare must come first,
 * since it hands the sample rate to the engines and ends in a full reset.
 */
#include "core/EngineBank.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define KELTO_BANK_SSE2 1
#endif

EngineBank::EngineBank()
{
    reset();
}

void EngineBank::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    voxLeveler.prepare(spec);
    cleanEngine.prepare(spec);
    vcaEngine.prepare(spec);
    fetEngine.prepare(spec);
    optoEngine.prepare(spec);
    featureExtractor.prepare(spec.sampleRate);
    reset();
}

void EngineBank::reset()
{
    // No mode from 0 to 3 equals -1, so the next block sees a mode change and resets its engine.
    lastMode = -1;
    outputPeakHoldDb.exchange(meterFloorDb);
    inputPeakHoldDb.exchange(meterFloorDb);
    gainReductionHoldDb.exchange(0.0f);
    blockDurationMs.store(0.0f, std::memory_order_relaxed);
    voxLeveler.reset();
    cleanEngine.reset();
    vcaEngine.reset();
    fetEngine.reset();
    optoEngine.reset();
    featureExtractor.reset();
    gainReductionDb = 0.0f;
    outputPeakDb[0] = outputPeakDb[1] = meterFloorDb;
    inputPeakDb[0] = inputPeakDb[1] = meterFloorDb;
}

dsp_engines::CompressorEngine* EngineBank::compressorForMode(int m) noexcept
{
    switch (m)
    {
        case 1:
            return &vcaEngine;
        case 2:
            return &fetEngine;
        case 3:
            return &optoEngine;
        // Mode 0 lands here too; process takes a null engine as the sign to run the leveler.
        default:
            return nullptr;
    }
}

void EngineBank::atomicMax(std::atomic<float>& target, float value) noexcept
{
    auto current = target.load();
    // A failed exchange reloads current, so the test is repeated against the newest value and a
    // larger one stored meanwhile is kept.
    while (value > current && !target.compare_exchange_weak(current, value))
    {
    }
}

float EngineBank::levelDb(float peak) noexcept
{
    // The test keeps zero and NaN away from the logarithm. A peak of 0.5 gives about -6.02 dB;
    // 0.000001 would give -120 and is raised to -100.
    return peak > 0.0f ? std::max(20.0f * std::log10(peak), meterFloorDb) : meterFloorDb;
}

namespace
{
// Largest magnitude of n samples. A NaN sample never wins the comparison, so
// it keeps the previous maximum; the vector maximum keeps its second operand
// for a NaN in the first, which is the same rule lane by lane.
float peakMagnitude(const float* x, int n) noexcept
{
    float peak = 0.0f;
    int i = 0;
#if KELTO_BANK_SSE2
    // Clearing the sign bit of each lane gives its magnitude.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        // The operand order matters: the samples must come first and the running maximum second,
        // or a NaN sample would replace the maximum.
        a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), absMask), a);
        b = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 4), absMask), b);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(a, b));
    for (const float lane : lanes)
        if (lane > peak)
            peak = lane;
#endif
    // Takes what the vector loop left, at most 7 samples, or the whole block where SSE2 is not
    // available.
    for (; i < n; ++i)
    {
        const auto magnitude = std::abs(x[i]);
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

// Largest magnitude of the first two channels; a mono block measures channel 0 twice.
void measurePeaks(const juce::AudioBuffer<float>& buffer, int channels, int samples,
                  float (&peaks)[2]) noexcept
{
    peaks[0] = peakMagnitude(buffer.getReadPointer(0), samples);
    peaks[1] = channels > 1 ? peakMagnitude(buffer.getReadPointer(1), samples) : peaks[0];
}
} // namespace

void EngineBank::process(juce::AudioBuffer<float>& buffer, double bpm, int timeSigNumerator,
                         int timeSigDenominator)
{
    const juce::ScopedNoDenormals noDenormals;

    const int channels = std::min(buffer.getNumChannels(), 2);
    const int samples = buffer.getNumSamples();
    if (samples <= 0 || channels <= 0)
        return;

    // Capture and input peaks must precede the engines, which overwrite the same buffer.
    featureExtractor.pushBlock(buffer, bpm, timeSigNumerator, timeSigDenominator);

    float peaks[2];
    measurePeaks(buffer, channels, samples, peaks);
    inputPeakDb[0] = levelDb(peaks[0]);
    inputPeakDb[1] = levelDb(peaks[1]);

    const int currentMode = mode;
    const bool isBypassed = bypassed;
    auto* engine = compressorForMode(currentMode);

    // An engine stands still while another mode is selected, so its old state is cleared before it
    // runs again.
    if (currentMode != lastMode)
    {
        if (engine != nullptr)
            engine->reset();
        else if (currentMode == 0)
            voxLeveler.reset();
        lastMode = currentMode;
    }

    // Read only after a bypassed slice was copied into it.
    float scratch[2][maxSliceSamples];
    float* channelPointers[2] = {};

    for (int start = 0; start < samples; start += maxSliceSamples)
    {
        // The last slice may be short: 1200 samples run as 512, 512 and 176.
        const int count = std::min(samples - start, maxSliceSamples);

        // The compressors know nothing of the bypass, so the dry slice is saved here and put back
        // after they ran. The leveler is told of the bypass instead.
        if (isBypassed)
            for (int c = 0; c < channels; ++c)
                std::copy_n(buffer.getReadPointer(c, start), count, scratch[c]);

        for (int c = 0; c < channels; ++c)
            channelPointers[c] = buffer.getWritePointer(c, start);

        // The slice refers to the host buffer's memory, so the engine's output lands there without
        // a copy.
        juce::AudioBuffer<float> slice(channelPointers, channels, count);

        if (engine != nullptr)
        {
            engine->process(slice);
            // Each slice overwrites this reading, so the block reports the reduction after its
            // last slice.
            gainReductionDb = engine->getGainReductionDb();
        }
        else
        {
            voxLeveler.process(slice, isBypassed);
            gainReductionDb = voxLeveler.totalReductionDb.load(std::memory_order_relaxed);
        }

        if (isBypassed && engine != nullptr)
            for (int c = 0; c < channels; ++c)
                std::copy_n(scratch[c], count, buffer.getWritePointer(c, start));
    }

    if (isBypassed)
        gainReductionDb = 0.0f;

    // Measured after any dry slices were restored, so a bypassed compressor shows the level that
    // really leaves.
    measurePeaks(buffer, channels, samples, peaks);
    outputPeakDb[0] = levelDb(peaks[0]);
    outputPeakDb[1] = levelDb(peaks[1]);

    // For example, 512 samples at 48000 Hz last about 10.67 ms.
    blockDurationMs.store(static_cast<float>(samples * 1000.0 / sampleRate), std::memory_order_relaxed);

    atomicMax(inputPeakHoldDb, std::max(inputPeakDb[0], inputPeakDb[1]));
    atomicMax(outputPeakHoldDb, std::max(outputPeakDb[0], outputPeakDb[1]));
    atomicMax(gainReductionHoldDb, gainReductionDb);
}

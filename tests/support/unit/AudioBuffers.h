#pragma once

#include "dsp/CompressorEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <vector>

// Small buffer helpers shared by the engine tests.

// A buffer holding the given channels (all of the same length).
inline juce::AudioBuffer<float> makeBuffer(const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> b((int)channels.size(), (int)channels[0].size());
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.copyFrom(c, 0, channels[(size_t)c].data(), b.getNumSamples());
    return b;
}

// Same channel count, length and bits.
inline bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c),
                        sizeof(float) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}

// Finite and not subnormal: state that has not stalled on denormals.
template <typename T> bool isNormalOrZero(T v)
{
    return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
}

// Calls fn(start, count) over total samples in uneven calls, so that state
// carries over between them.
template <typename Fn> void inUnevenCalls(int total, Fn&& fn)
{
    const int lengths[] = {1, 7, 512, 300, 64, 1024, 33, 511};
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int count = std::min(lengths[k % 8], total - start);
        fn(start, count);
        start += count;
    }
}

// Runs the engine over the whole buffer in uneven calls through views.
inline void runInUnevenCalls(dsp_engines::CompressorEngine& engine, juce::AudioBuffer<float>& buffer)
{
    inUnevenCalls(buffer.getNumSamples(),
                  [&](int start, int count)
                  {
                      juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                                    start, count);
                      engine.process(view);
                  });
}

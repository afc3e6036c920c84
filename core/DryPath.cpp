#include "core/DryPath.h"

#include <algorithm>
#include <cmath>

void DryPath::prepare(int maximumExpectedSamplesPerBlock, int window)
{
    capacity = std::max(maximumExpectedSamplesPerBlock, minimumCapacity);
    ring.setSize(2, std::max(1, window + 1));
    ring.clear();
    writeIndex = 0;
}

bool DryPath::process(juce::AudioBuffer<float>& buffer, int mainInputChannels, int latencySamples) noexcept
{
    const int channels = std::min({buffer.getNumChannels(), mainInputChannels, 2});
    const int samples = buffer.getNumSamples();
    const int length = ring.getNumSamples();

    if (length == 0)
        return false;

    const int delay = juce::jlimit(0, length - 1, latencySamples);
    const bool tooLong = samples > capacity;

    float* data[2] = {};
    float* history[2] = {};
    for (int c = 0; c < channels; ++c)
    {
        data[c] = buffer.getWritePointer(c);
        history[c] = ring.getWritePointer(c);
    }

    for (int i = 0; i < samples; ++i)
    {
        const int readIndex = (writeIndex - delay + length) % length;

        for (int c = 0; c < channels; ++c)
        {
            const float x = data[c][i];
            history[c][writeIndex] = std::isfinite(x) ? x : 0.0f;

            if (tooLong)
                data[c][i] = history[c][readIndex];
        }

        writeIndex = (writeIndex + 1) % length;
    }

    return !tooLong;
}

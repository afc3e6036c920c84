#include "core/DryPath.h"

#include <cmath>

int lookAheadWindowSamples(double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return std::max(1, (int)std::lround(rate * 0.012));
}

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

    for (int i = 0; i < samples; ++i)
    {
        const int readIndex = (writeIndex - delay + length) % length;

        for (int c = 0; c < channels; ++c)
        {
            auto* data = buffer.getWritePointer(c);
            auto x = data[i];
            if (!std::isfinite(x))
                x = 0.0f;

            ring.setSample(c, writeIndex, x);

            if (tooLong)
                data[i] = ring.getSample(c, readIndex);
        }

        writeIndex = (writeIndex + 1) % length;
    }

    return !tooLong;
}

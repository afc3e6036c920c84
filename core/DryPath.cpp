/*
 * Records the input in a ring so that a block too long for the engines can still leave as delayed
 * input. prepare sets the capacity and sizes the ring; process then writes each block at
 * writeIndex, which carries over from one block to the next. A block within the capacity keeps its
 * samples, while a longer one is replaced in place.
 */
#include "core/DryPath.h"

#include <algorithm>
#include <cmath>

void DryPath::prepare(int maximumExpectedSamplesPerBlock, int window)
{
    capacity = std::max(maximumExpectedSamplesPerBlock, minimumCapacity);
    // The extra slot lets a delay of the full window be read: a window of 240 needs 241 slots.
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

    if (tooLong)
    {
        for (int i = 0; i < samples; ++i)
        {
            // Adding length keeps the dividend non-negative: with length 8, writeIndex 2 and delay
            // 5 this reads slot 5.
            const int readIndex = (writeIndex - delay + length) % length;

            for (int c = 0; c < channels; ++c)
            {
                const float x = data[c][i];
                history[c][writeIndex] = std::isfinite(x) ? x : 0.0f;
                // Reading after the write makes a delay of 0 return the current sample.
                data[c][i] = history[c][readIndex];
            }

            writeIndex = (writeIndex + 1) % length;
        }
        return false;
    }

    // A block the engines take is only recorded: in runs up to the ring's end.
    for (int c = 0; c < channels; ++c)
    {
        int position = writeIndex;
        for (int done = 0; done < samples;)
        {
            const int run = std::min(samples - done, length - position);
            const float* from = data[c] + done;
            float* to = history[c] + position;
            for (int i = 0; i < run; ++i)
                to[i] = std::isfinite(from[i]) ? from[i] : 0.0f;
            done += run;
            position = position + run == length ? 0 : position + run;
        }
    }
    // The sum is taken in 64 bits so that it cannot overflow int before the remainder.
    writeIndex = (int)(((long long)writeIndex + samples) % length);
    return true;
}

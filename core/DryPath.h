#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The processor's input delay line and block-size guard. It keeps the latest
// window + 1 input samples of up to two channels, so that a block the engines
// cannot take (longer than the prepared capacity) still leaves delayed by the
// reported latency.
class DryPath
{
public:
    // Sizes and clears the ring; may allocate.
    void prepare(int maximumExpectedSamplesPerBlock, int window);

    // Writes the block into the ring (non-finite samples as 0). Returns true when
    // the block may be processed; false before the first prepare or for a block
    // longer than the capacity, which then leaves as the delayed input.
    bool process(juce::AudioBuffer<float>& buffer, int mainInputChannels, int latencySamples) noexcept;

    int getCapacity() const noexcept { return capacity; }

    static constexpr int minimumCapacity = 65536;

private:
    juce::AudioBuffer<float> ring;
    int writeIndex = 0;
    int capacity = 0;
};

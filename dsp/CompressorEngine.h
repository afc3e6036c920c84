#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace dsp_engines
{

// The interface that every compressor model implements. Parameter fields are
// atomics owned by each engine: the owner writes them, the engine reads each
// once at the start of every process call.
class CompressorEngine
{
public:
    virtual ~CompressorEngine() = default;

    // Takes the sample rate (48000 when not positive) and resets; never allocates.
    virtual void prepare(const juce::dsp::ProcessSpec& spec) = 0;

    // Clears filter, detector and envelope state; parameters stay.
    virtual void reset() = 0;

    // Compresses the first one or two channels in place, any length.
    virtual void process(juce::AudioBuffer<float>& buffer) = 0;

    // Gain reduction after the last processed sample, dB, 0 or more.
    virtual float getGainReductionDb() const = 0;
};

} // namespace dsp_engines

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

namespace ai
{

// Capture front end; placeholder until the capture is built.
class AcousticFeatureExtractor
{
public:
    void pushBlock(const juce::AudioBuffer<float>&, double, int, int) {}
    void prepare(double rate)
    {
        sampleRate.exchange(std::isfinite(rate) && rate > 0.0 ? rate : 48000.0);
        reset();
    }
    void reset() {}

    juce::String hostTrackName;
    std::atomic<double> sampleRate{48000.0};
    std::mutex featuresMutex;
};

} // namespace ai

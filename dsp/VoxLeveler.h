#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

// Pass-through until the leveler is built: keeps the bypass and look-ahead
// delay so that the processor's latency holds.
class VoxLeveler
{
public:
    VoxLeveler() { prepare({48000.0, 512, 2}); }

    void prepare(const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
        windowSamples = juce::jmax(1, (int)std::lround(sampleRate * 0.012));
        for (auto& d : inputDelay)
            d.assign((size_t)windowSamples, 0.0f);
        reset();
    }

    void reset()
    {
        for (auto& d : inputDelay)
            std::fill(d.begin(), d.end(), 0.0f);
        ringIndex = 0;
        totalReductionDb.exchange(0.0f);
        levelerReductionDb.exchange(0.0f);
    }

    void process(juce::AudioBuffer<float>& buffer, bool)
    {
        const int channels = juce::jmin(buffer.getNumChannels(), 2);
        if (!smoothEnabled.load(std::memory_order_relaxed))
            return;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer(c);
                std::swap(x[i], inputDelay[(size_t)c][(size_t)ringIndex]);
            }
            ringIndex = (ringIndex + 1) % windowSamples;
        }
    }

    double sampleRate = 48000.0;
    std::atomic<float> gateThresholdDb{-80.0f};
    std::atomic<float> compDb{0.0f};
    std::atomic<float> gainDb{0.0f};
    std::atomic<float> mixPercent{100.0f};
    std::atomic<bool> smoothEnabled{false};
    std::vector<float> inputDelay[2];
    int windowSamples = 576;
    int ringIndex = 0;
    std::atomic<float> totalReductionDb{0.0f};
    std::atomic<float> levelerReductionDb{0.0f};
};

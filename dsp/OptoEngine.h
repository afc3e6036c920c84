#pragma once

#include "dsp/CompressorEngine.h"

#include <atomic>

namespace dsp_engines
{

// Pass-through until the model is built.
class OptoEngine final : public CompressorEngine
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override
    {
        sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 48000.0;
        reset();
    }
    void reset() override { lastGainReductionDb = 0.0f; }
    void process(juce::AudioBuffer<float>&) override {}
    float getGainReductionDb() const override { return lastGainReductionDb; }

    std::atomic<float> peakReductionDial{50.0f};
    std::atomic<bool> limitMode{false};
    std::atomic<float> gainDial{40.0f};
    std::atomic<float> outputTrimDb{0.0f};
    std::atomic<float> mixPercent{100.0f};
    std::atomic<float> stereoLinkPercent{100.0f};
    std::atomic<float> sidechainHpHz{60.0f};
    std::atomic<bool> sidechainEnabled{false};

    double sampleRate = 48000.0;
    float lastGainReductionDb = 0.0f;
};

} // namespace dsp_engines

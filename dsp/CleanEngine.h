#pragma once

#include "dsp/CompressorEngine.h"

#include <atomic>

namespace dsp_engines
{

// Pass-through until the model is built.
class CleanEngine final : public CompressorEngine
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

    std::atomic<float> thresholdDb{-18.0f};
    std::atomic<float> ratio{4.0f};
    std::atomic<float> kneeDb{6.0f};
    std::atomic<float> attackMs{10.0f};
    std::atomic<float> releaseMs{150.0f};
    std::atomic<float> makeupDb{0.0f};
    std::atomic<float> outputTrimDb{0.0f};
    std::atomic<float> mixPercent{100.0f};
    std::atomic<float> stereoLinkPercent{100.0f};
    std::atomic<float> sidechainHpHz{60.0f};
    std::atomic<bool> sidechainEnabled{false};

    double sampleRate = 48000.0;
    float lastGainReductionDb = 0.0f;
};

} // namespace dsp_engines

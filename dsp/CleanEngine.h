#pragma once

#include "dsp/CompressorEngine.h"

#include <atomic>

namespace dsp_engines
{

// 10^(x / 20), or 0 at -140 dB and below.
float cleanDecibelsToGain(float x) noexcept;

// 20 log10(x), or -140 for x at 1e-7 and below.
float cleanGainToDecibels(float x) noexcept;

// Gain reduction in dB of a soft knee of full width kneeDb centred on the
// threshold; ratios below 1 count as 1.
float cleanKneeGain(float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;

// General-purpose feed-forward peak compressor with a variable soft knee.
class CleanEngine final : public CompressorEngine
{
public:
    CleanEngine() noexcept { reset(); }

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;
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
    float filterZ1[2]{};
    float filterZ2[2]{};
    float envelopeDb[2]{};
    float lastGainReductionDb = 0.0f;
};

} // namespace dsp_engines

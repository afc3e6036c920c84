#pragma once

#include "dsp/CompressorEngine.h"

#include <atomic>

namespace dsp_engines
{

// 10^(x / 20), or 0 at -140 dB and below.
float vcaDecibelsToGain(float x) noexcept;

// 20 log10(x), or -140 for x at 1e-7 and below.
float vcaGainToDecibels(float x) noexcept;

// Ratio-dependent threshold shift, dB: low ratios start later, high ratios earlier.
float vcaThresholdShiftDb(float ratio) noexcept;

// Gain reduction in dB of the fixed 4 dB soft knee centred on the threshold.
float vcaKneeGain(float levelDb, float thresholdDb, float ratio) noexcept;

// Colour curve of the compressed signal; grows a little with the gain reduction.
float vcaSaturate(float u, float gainReductionDb) noexcept;

// Feed-forward RMS compressor with a soft knee, optional automatic (two
// envelope) release and a gentle saturation of the compressed signal.
class VcaEngine final : public CompressorEngine
{
public:
    VcaEngine() noexcept { reset(); }

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;
    float getGainReductionDb() const override { return lastGainReductionDb; }

    // Release settings from here on select the automatic release.
    static constexpr float autoReleaseFromMs = 1200.0f;

    std::atomic<float> thresholdDb{-18.0f};
    std::atomic<float> ratio{4.0f};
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
    float meanSquare[2]{};
    float fastEnvelopeDb[2]{};
    float slowEnvelopeDb[2]{};
    float lastGainReductionDb = 0.0f;

private:
    // Per-call values taken from the parameter fields.
    struct Setup;

    template <bool stereo, bool filtered, bool autoRelease>
    void run(float* left, float* right, int numSamples, const Setup& s) noexcept;
};

} // namespace dsp_engines

#pragma once

#include "dsp/CompressorEngine.h"

#include <atomic>

namespace dsp_engines
{

// Input dial (0 .. 48) to input gain in dB: 0 dB at 18, -80 dB at 0.2 and below.
float fetInputDialToDb(float dial) noexcept;

// Output dial (0 .. 48) to output gain in dB: 0 dB at 24, -80 dB at 0.2 and below.
float fetOutputDialToDb(float dial) noexcept;

// 20 log10 of the magnitude with a floor of 1e-12 (-240 dB).
double fetGainToDecibels(double x) noexcept;

// 10^(x / 20), no floor.
float fetDecibelsToGain(float x) noexcept;

// New gain reduction (dB) from the level over the threshold x, the released
// reduction gRel, R - 1, the attack factor l and the knee width W. The attack
// is solved implicitly against the reduced level; the result never drops
// below gRel and never exceeds 60 dB.
double fetGainComputer(double x, double gRel, double ratioMinusOne, double attackFactor,
                       double kneeWidthDb) noexcept;

// Fast peak compressor with input and output dials, four fixed ratios and
// "All", attack and release dials, and a headroom control on the threshold.
class FetEngine final : public CompressorEngine
{
public:
    FetEngine() noexcept { reset(); }

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    void process(juce::AudioBuffer<float>& buffer) override;
    float getGainReductionDb() const override { return lastGainReductionDb; }

    // Ratio settings, indexed by ratioIndex (clamped to 0 .. 4).
    struct RatioSetting
    {
        double ratio;
        double thresholdDb; // at the reference headroom of 16 dB
        double kneeWidthDb;
    };
    static constexpr RatioSetting ratioSettings[5]{
        {4.0, -20.0, 1.0}, {8.0, -21.0, 1.0}, {12.0, -22.0, 1.0}, {20.0, -23.5, 1.0}, {20.0, -26.0, 4.0}};
    static constexpr double referenceHeadroomDb = 16.0;
    static constexpr double maxGainReductionDb = 60.0;

    std::atomic<float> inputDial{18.0f};
    std::atomic<int> ratioIndex{0};
    std::atomic<float> attackDial{3.0f};
    std::atomic<float> releaseDial{4.0f};
    std::atomic<float> outputDial{30.0f};
    std::atomic<float> outputTrimDb{0.0f};
    std::atomic<float> headroomDb{16.0f};
    std::atomic<float> mixPercent{100.0f};
    std::atomic<float> stereoLinkPercent{100.0f};
    std::atomic<float> sidechainHpHz{60.0f};
    std::atomic<bool> sidechainEnabled{false};

    double sampleRate = 48000.0;
    float filterZ1[2]{};
    float filterZ2[2]{};
    double channelGainReductionDb[2]{};
    float smoothedInputDb = 0.0f;
    float smoothedOutputDb = 0.0f;
    float lastGainReductionDb = 0.0f;

private:
    // Per-call values taken from the parameter fields.
    struct Setup;

    template <bool stereo, bool filtered, bool gliding>
    void run(float* left, float* right, int numSamples, const Setup& s) noexcept;
};

} // namespace dsp_engines

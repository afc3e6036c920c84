#pragma once

#include "dsp/CompressorEngine.h"
#include "dsp/SidechainFilter.h"

#include <atomic>

namespace dsp_engines
{

// Sidechain gain of the peak-reduction dial, dB: -80 at 0, +5.29 at 50, +38 at 100.
double optoPeakReductionToDb(double dial) noexcept;

// Make-up gain of the gain dial (clamped to 0 .. 100), dB: -80 at 0, 0 at 40, +40 at 100.
double optoGainToDb(double dial) noexcept;

// One-pole coefficient 1 - exp(-1 / (seconds * sampleRate)).
double optoTimeCoefficient(double seconds, double sampleRate) noexcept;

// Linear gain to dB with a floor of 1e-12 (-240 dB).
double optoGainToDecibels(double gain) noexcept;

// dB to linear gain, 10^(0.05 dB).
double optoDecibelsToGain(double decibels) noexcept;

// Feedback compressor modelled on an optical cell: the detector hears the
// gain-reduced signal of the previous sample, the knee and the attack follow a
// compress/limit switch, and the release has a fast and a slow stage. Every
// control glides over about 5 ms. All state and arithmetic is double.
class OptoEngine final : public CompressorEngine
{
public:
    OptoEngine() noexcept { reset(); }

    // Takes the sample rate (48000 when not positive) and resets.
    void prepare(const juce::dsp::ProcessSpec& spec) override;

    // Clears the detector, envelopes and DC blocker; smoothed controls jump to their targets.
    void reset() override;

    // Compresses the first one or two channels in place.
    void process(juce::AudioBuffer<float>& buffer) override;

    // Larger channel reduction after the last processed sample, dB.
    float getGainReductionDb() const override { return lastGainReductionDb; }

    // Parameter fields, written by the owner and read once per process call.
    std::atomic<float> peakReductionDial{50.0f};
    std::atomic<bool> limitMode{false};
    std::atomic<float> gainDial{40.0f};
    std::atomic<float> outputTrimDb{0.0f};
    std::atomic<float> mixPercent{100.0f};
    std::atomic<float> stereoLinkPercent{100.0f};
    std::atomic<float> sidechainHpHz{60.0f};
    std::atomic<bool> sidechainEnabled{false}; // interface field; this model always runs its filter

    // State, per channel where paired. Written only by the engine.
    double feedbackSample[2]{};
    double sampleRate = 48000.0;
    double filterZ1[2]{};
    double filterZ2[2]{};
    double meanSquare[2]{};
    double fastEnvelopeDb[2]{};
    double slowEnvelopeDb[2]{};
    double channelGainReductionDb[2]{};
    double dcPrevInput[2]{};
    double dcPrevOutput[2]{};
    double smoothedPeakReduction = 0.0;
    double smoothedGainDb = 0.0;
    double smoothedTrimDb = 0.0;
    double smoothedMix = 1.0;
    double smoothedLink = 1.0;
    double smoothedLimit = 0.0;
    double smoothedHighPassWeight = 0.0;
    float lastGainReductionDb = 0.0f;

private:
    struct Setup;
    struct Targets;

    Targets readTargets() const noexcept;
    void clearSignalState() noexcept;

    // One sample of a channel's fast and slow envelopes; returns the applied reduction, dB.
    static double envelopeStep(double level, double& fast, double& slow, double steepness, double kneeWidth,
                               const Setup& k) noexcept;
    static double quietEnvelopeStep(double& fast, double& slow, const Setup& k) noexcept;
    static double slowStep(double target, double fast, double& slow, const Setup& k) noexcept;

    template <int Channels, bool Linked, bool Gliding>
    void run(float* const* channels, int numSamples, const Setup& setup) noexcept;
};

} // namespace dsp_engines

#pragma once

#include "dsp/CleanEngine.h"
#include "dsp/FetEngine.h"
#include "dsp/OptoEngine.h"
#include "dsp/VcaEngine.h"
#include "dsp/VoxLeveler.h"
#include "listen/AcousticFeatureExtractor.h"

#include <atomic>

// Owns one engine of each model, the leveler and the capture front end, and
// turns one host block into compressed audio with meters. The processor
// writes the mode and the current mode's parameters before every process call.
class EngineBank
{
public:
    EngineBank();

    // Prepares the leveler, the engines and the capture, then resets.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Clears every engine, the capture and the meters; forces a reset of the
    // selected engine at the next block.
    void reset();

    // Audio thread: captures, meters and compresses one block in place.
    void process(juce::AudioBuffer<float>& buffer, double bpm, int timeSigNumerator, int timeSigDenominator);

    // Parameter setters; each is one relaxed store, made only where the
    // current mode uses the field.
    void setMode(int newMode) noexcept { mode = newMode; }
    void setBypassed(bool shouldBypass) noexcept { bypassed = shouldBypass; }
    void setThreshold(float value) noexcept;
    void setRatio(float value) noexcept;
    void setAttack(float value) noexcept;
    void setRelease(float value) noexcept;
    void setOutputGain(float value) noexcept;
    void setMix(float value) noexcept;
    void setOutputTrim(float value) noexcept;
    void setHeadroom(float value) noexcept;
    void clearSidechainEnabled() noexcept;
    void setSidechainHighPass(float value) noexcept;
    void setStereoLink(float value) noexcept;
    void setFetInput(float value) noexcept { store(fetEngine.inputDial, value); }
    void setFetRatioIndex(int value) noexcept { store(fetEngine.ratioIndex, value); }
    void setOptoPeakReduction(float value) noexcept { store(optoEngine.peakReductionDial, value); }
    void setOptoLimit(bool value) noexcept { store(optoEngine.limitMode, value); }
    void setVoxGate(float value) noexcept { store(voxLeveler.gateThresholdDb, value); }
    void setVoxComp(float value) noexcept { store(voxLeveler.compDb, value); }
    void setVoxGain(float value) noexcept { store(voxLeveler.gainDb, value); }
    void setVoxMix(float value) noexcept { store(voxLeveler.mixPercent, value); }
    void setVoxSmooth(bool value) noexcept { store(voxLeveler.smoothEnabled, value); }

    // Raises target to value by compare-and-swap; NaN and smaller values leave it.
    static void atomicMax(std::atomic<float>& target, float value) noexcept;

    // Peak level in dBFS with a floor of -100.
    static float levelDb(float peak) noexcept;

    static constexpr int maxSliceSamples = 512;
    static constexpr float meterFloorDb = -100.0f;

    dsp_engines::CleanEngine cleanEngine;
    dsp_engines::VcaEngine vcaEngine;
    dsp_engines::FetEngine fetEngine;
    dsp_engines::OptoEngine optoEngine;
    VoxLeveler voxLeveler;
    ai::AcousticFeatureExtractor featureExtractor;

    int lastMode = -1;
    int mode = 2;
    bool bypassed = false;
    std::atomic<float> inputPeakHoldDb{meterFloorDb};
    std::atomic<float> outputPeakHoldDb{meterFloorDb};
    std::atomic<float> gainReductionHoldDb{0.0f};
    std::atomic<float> blockDurationMs{0.0f};
    double sampleRate = 48000.0;
    float gainReductionDb = 0.0f;
    float outputPeakDb[2]{meterFloorDb, meterFloorDb};
    float inputPeakDb[2]{meterFloorDb, meterFloorDb};

private:
    template <typename T, typename V> static void store(std::atomic<T>& field, V value) noexcept
    {
        field.store(static_cast<T>(value), std::memory_order_relaxed);
    }

    dsp_engines::CompressorEngine* compressorForMode(int m) noexcept;
};

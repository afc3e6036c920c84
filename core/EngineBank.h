#pragma once

#include "dsp/EngineSettings.h"
#include "listen/AcousticFeatureExtractor.h"

#include <atomic>

// Owns one engine of each model, the leveler and the capture front end, and
// turns one host block into compressed audio with meters. The processor
// writes the mode and the current mode's settings before every process call.
// Construction, prepare and reset run on the host's thread while no block is
// processed; process and the writes before it run on the audio thread; the
// holds and the block duration are also read by the editor's timer.
class EngineBank
{
public:
    // Host's thread: constructs the members, then resets.
    EngineBank();

    // Host's thread, no block running: prepares the leveler, the engines and
    // the capture, then resets. May allocate.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Host's thread, no block running: clears every engine, the capture and
    // the meters; forces a reset of the selected engine at the next block.
    void reset();

    // Audio thread: captures, meters and compresses one block in place.
    void process(juce::AudioBuffer<float>& buffer, double bpm, int timeSigNumerator, int timeSigDenominator);

    // Audio thread (and the host's thread in prepare), before process: plain
    // writes of the mode, the bypass flag and the leveler's smooth switch.
    void setMode(int newMode) noexcept { mode = newMode; }
    void setBypassed(bool shouldBypass) noexcept { bypassed = shouldBypass; }
    void setVoxSmooth(bool value) noexcept
    {
        voxLeveler.smoothEnabled.store(value, std::memory_order_relaxed);
    }

    // Audio thread, before process: a mode's settings into its engine, by
    // relaxed stores. The owner loads only the current mode's settings.
    void loadSettings(const VoxSettings& s) noexcept { ::loadSettings(voxLeveler, s); }
    void loadSettings(const dsp_engines::VcaSettings& s) noexcept { dsp_engines::loadSettings(vcaEngine, s); }
    void loadSettings(const dsp_engines::FetSettings& s) noexcept { dsp_engines::loadSettings(fetEngine, s); }
    void loadSettings(const dsp_engines::OptoSettings& s) noexcept
    {
        dsp_engines::loadSettings(optoEngine, s);
    }

    // Any thread: raises target to value by compare-and-swap; NaN and smaller values leave it.
    static void atomicMax(std::atomic<float>& target, float value) noexcept;

    // Any thread: peak level in dBFS with a floor of -100.
    static float levelDb(float peak) noexcept;

    static constexpr int maxSliceSamples = 512;
    static constexpr float meterFloorDb = -100.0f;

    // Owned by value; their parameter fields are written only through the
    // loads above, their state only by process, prepare and reset.
    dsp_engines::CleanEngine cleanEngine;
    dsp_engines::VcaEngine vcaEngine;
    dsp_engines::FetEngine fetEngine;
    dsp_engines::OptoEngine optoEngine;
    VoxLeveler voxLeveler;
    ai::AcousticFeatureExtractor featureExtractor; // its own header names its threads

    // Audio thread (and prepare and reset): mode and bypass as last written,
    // the mode whose engine ran last.
    int lastMode = -1;
    int mode = 2;
    bool bypassed = false;
    // Raised by the audio thread, taken by the editor's timer by exchange.
    std::atomic<float> inputPeakHoldDb{meterFloorDb};
    std::atomic<float> outputPeakHoldDb{meterFloorDb};
    std::atomic<float> gainReductionHoldDb{0.0f};
    // Stored by the audio thread, loaded by the editor's timer; relaxed.
    std::atomic<float> blockDurationMs{0.0f};
    double sampleRate = 48000.0; // set by prepare
    // Audio thread only: the last block's readings.
    float gainReductionDb = 0.0f;
    float outputPeakDb[2]{meterFloorDb, meterFloorDb};
    float inputPeakDb[2]{meterFloorDb, meterFloorDb};

private:
    dsp_engines::CompressorEngine* compressorForMode(int m) noexcept;
};

#pragma once

#include "dsp/CleanEngine.h"
#include "dsp/FetEngine.h"
#include "dsp/OptoEngine.h"
#include "dsp/VcaEngine.h"
#include "dsp/VoxLeveler.h"

#include <atomic>

// Plain settings values of the engines and the leveler: one field per
// parameter field of the engine, of the same name and in the same units, with
// the engine's constructed values as defaults. Presets, settings records, the
// per-block path, the listening analysis and the tests pass these around; one
// loadSettings per engine writes a value into the engine's atomic fields.
// Any thread may hold a value; a load runs on the thread that owns the engine.

namespace dsp_engines
{

// How a load writes the atomic fields: the processor's relaxed stores on the
// audio thread, or the exchanges that the listening analysis makes on its
// private engines.
enum class FieldWrite
{
    relaxedStore,
    exchange
};

template <typename T, typename V>
inline void writeField(std::atomic<T>& field, V value, FieldWrite how) noexcept
{
    if (how == FieldWrite::exchange)
        (void)field.exchange(static_cast<T>(value));
    else
        field.store(static_cast<T>(value), std::memory_order_relaxed);
}

struct VcaSettings
{
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
    float makeupDb = 0.0f;
    float outputTrimDb = 0.0f;
    float mixPercent = 100.0f;
    float stereoLinkPercent = 100.0f;
    float sidechainHpHz = 60.0f;
    bool sidechainEnabled = false;

    bool operator==(const VcaSettings&) const = default;
};

struct FetSettings
{
    float inputDial = 18.0f;
    int ratioIndex = 0; // 0 4:1, 1 8:1, 2 12:1, 3 20:1, 4 All
    float attackDial = 3.0f;
    float releaseDial = 4.0f;
    float outputDial = 30.0f;
    float outputTrimDb = 0.0f;
    float headroomDb = 16.0f;
    float mixPercent = 100.0f;
    float stereoLinkPercent = 100.0f;
    float sidechainHpHz = 60.0f;
    bool sidechainEnabled = false;

    bool operator==(const FetSettings&) const = default;
};

struct OptoSettings
{
    float peakReductionDial = 50.0f;
    bool limitMode = false;
    float gainDial = 40.0f;
    float outputTrimDb = 0.0f;
    float mixPercent = 100.0f;
    float stereoLinkPercent = 100.0f;
    float sidechainHpHz = 60.0f;
    bool sidechainEnabled = false;

    bool operator==(const OptoSettings&) const = default;
};

struct CleanSettings
{
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float kneeDb = 6.0f;
    float attackMs = 10.0f;
    float releaseMs = 150.0f;
    float makeupDb = 0.0f;
    float outputTrimDb = 0.0f;
    float mixPercent = 100.0f;
    float stereoLinkPercent = 100.0f;
    float sidechainHpHz = 60.0f;
    bool sidechainEnabled = false;

    bool operator==(const CleanSettings&) const = default;
};

// The output, mix, link and sidechain fields every compressor engine has.
template <typename Engine, typename Settings>
inline void loadOutputAndSidechain(Engine& engine, const Settings& s, FieldWrite how) noexcept
{
    writeField(engine.outputTrimDb, s.outputTrimDb, how);
    writeField(engine.mixPercent, s.mixPercent, how);
    writeField(engine.stereoLinkPercent, s.stereoLinkPercent, how);
    writeField(engine.sidechainHpHz, s.sidechainHpHz, how);
    writeField(engine.sidechainEnabled, s.sidechainEnabled, how);
}

// Writes every field of s into the engine; takes effect at its next process call.
inline void loadSettings(VcaEngine& engine, const VcaSettings& s,
                         FieldWrite how = FieldWrite::relaxedStore) noexcept
{
    writeField(engine.thresholdDb, s.thresholdDb, how);
    writeField(engine.ratio, s.ratio, how);
    writeField(engine.attackMs, s.attackMs, how);
    writeField(engine.releaseMs, s.releaseMs, how);
    writeField(engine.makeupDb, s.makeupDb, how);
    loadOutputAndSidechain(engine, s, how);
}

inline void loadSettings(FetEngine& engine, const FetSettings& s,
                         FieldWrite how = FieldWrite::relaxedStore) noexcept
{
    writeField(engine.inputDial, s.inputDial, how);
    writeField(engine.ratioIndex, s.ratioIndex, how);
    writeField(engine.attackDial, s.attackDial, how);
    writeField(engine.releaseDial, s.releaseDial, how);
    writeField(engine.outputDial, s.outputDial, how);
    writeField(engine.headroomDb, s.headroomDb, how);
    loadOutputAndSidechain(engine, s, how);
}

inline void loadSettings(OptoEngine& engine, const OptoSettings& s,
                         FieldWrite how = FieldWrite::relaxedStore) noexcept
{
    writeField(engine.peakReductionDial, s.peakReductionDial, how);
    writeField(engine.limitMode, s.limitMode, how);
    writeField(engine.gainDial, s.gainDial, how);
    loadOutputAndSidechain(engine, s, how);
}

inline void loadSettings(CleanEngine& engine, const CleanSettings& s,
                         FieldWrite how = FieldWrite::relaxedStore) noexcept
{
    writeField(engine.thresholdDb, s.thresholdDb, how);
    writeField(engine.ratio, s.ratio, how);
    writeField(engine.kneeDb, s.kneeDb, how);
    writeField(engine.attackMs, s.attackMs, how);
    writeField(engine.releaseMs, s.releaseMs, how);
    writeField(engine.makeupDb, s.makeupDb, how);
    loadOutputAndSidechain(engine, s, how);
}

} // namespace dsp_engines

struct VoxSettings
{
    float gateThresholdDb = -80.0f; // -79 or below: gate off
    float compDb = 0.0f;            // -36 .. 0; its negation is the leveling amount
    float gainDb = 0.0f;
    float mixPercent = 100.0f;
    bool smoothEnabled = false;

    bool operator==(const VoxSettings&) const = default;
};

inline void loadSettings(VoxLeveler& leveler, const VoxSettings& s,
                         dsp_engines::FieldWrite how = dsp_engines::FieldWrite::relaxedStore) noexcept
{
    using dsp_engines::writeField;
    writeField(leveler.gateThresholdDb, s.gateThresholdDb, how);
    writeField(leveler.compDb, s.compDb, how);
    writeField(leveler.gainDb, s.gainDb, how);
    writeField(leveler.mixPercent, s.mixPercent, how);
    writeField(leveler.smoothEnabled, s.smoothEnabled, how);
}

#pragma once

#include "core/ParameterDescription.h"
#include "dsp/EngineSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <type_traits>

// Which parameters each mode reads and where each one goes: the one mapping
// between the parameters and the engines' settings values. The per-block
// path reads a mode's parameters through it, factory presets and settings
// records write through it, and the mode of each parameter in the description
// agrees with it (a test holds the two together). Pure functions; any thread.

using dsp_engines::FetSettings;
using dsp_engines::OptoSettings;
using dsp_engines::VcaSettings;

// The settings value of each mode's engine.
template <int Mode> struct ModeSettingsOf;
template <> struct ModeSettingsOf<voxMode>
{
    using type = VoxSettings;
};
template <> struct ModeSettingsOf<vcaMode>
{
    using type = VcaSettings;
};
template <> struct ModeSettingsOf<fetMode>
{
    using type = FetSettings;
};
template <> struct ModeSettingsOf<optoMode>
{
    using type = OptoSettings;
};
template <int Mode> using ModeSettings = typename ModeSettingsOf<Mode>::type;

// A parameter's place among the writes of a factory preset and among those of
// a settings record; hosts hear the writes in these orders. A factory preset
// also writes two older ids of its own between and after these (FactoryPresets.cpp).
struct WriteOrder
{
    int preset;
    int record;
};

// Calls visit(Param::Index, field, WriteOrder) for every parameter of the
// settings value's mode, with the field it feeds. Settings may be const.
template <typename Settings, typename Visit> constexpr void forEachModeParameter(Settings& s, Visit&& visit)
{
    using S = std::remove_const_t<Settings>;
    if constexpr (std::is_same_v<S, VoxSettings>)
    {
        visit(Param::voxGate, s.gateThresholdDb, WriteOrder{0, 1});
        visit(Param::voxComp, s.compDb, WriteOrder{1, 0});
        visit(Param::voxGain, s.gainDb, WriteOrder{2, 2});
        visit(Param::voxMix, s.mixPercent, WriteOrder{3, 3});
        visit(Param::voxSmooth, s.smoothEnabled, WriteOrder{4, 4});
    }
    else if constexpr (std::is_same_v<S, VcaSettings>)
    {
        visit(Param::vcaThreshold, s.thresholdDb, WriteOrder{0, 0});
        visit(Param::vcaRatio, s.ratio, WriteOrder{1, 1});
        visit(Param::vcaAttack, s.attackMs, WriteOrder{2, 2});
        visit(Param::vcaRelease, s.releaseMs, WriteOrder{3, 3});
        visit(Param::vcaMakeup, s.makeupDb, WriteOrder{4, 4});
        visit(Param::vcaSidechainHp, s.sidechainHpHz, WriteOrder{6, 5});
        visit(Param::vcaStereoLink, s.stereoLinkPercent, WriteOrder{7, 7});
        visit(Param::vcaOutputTrim, s.outputTrimDb, WriteOrder{8, 6});
        visit(Param::vcaMix, s.mixPercent, WriteOrder{9, 8});
    }
    else if constexpr (std::is_same_v<S, FetSettings>)
    {
        visit(Param::fetInput, s.inputDial, WriteOrder{0, 0});
        visit(Param::fetRatio, s.ratioIndex, WriteOrder{1, 1});
        visit(Param::fetAttack, s.attackDial, WriteOrder{2, 2});
        visit(Param::fetRelease, s.releaseDial, WriteOrder{3, 3});
        visit(Param::fetOutput, s.outputDial, WriteOrder{4, 4});
        visit(Param::fetOutputTrim, s.outputTrimDb, WriteOrder{5, 6});
        visit(Param::fetMix, s.mixPercent, WriteOrder{6, 9});
        visit(Param::fetSidechainHp, s.sidechainHpHz, WriteOrder{7, 5});
        visit(Param::fetStereoLink, s.stereoLinkPercent, WriteOrder{8, 7});
        visit(Param::headroom, s.headroomDb, WriteOrder{9, 8});
    }
    else if constexpr (std::is_same_v<S, OptoSettings>)
    {
        visit(Param::optoPeakReduction, s.peakReductionDial, WriteOrder{0, 0});
        visit(Param::optoGain, s.gainDial, WriteOrder{1, 1});
        visit(Param::optoIsLimit, s.limitMode, WriteOrder{2, 2});
        visit(Param::optoOutputTrim, s.outputTrimDb, WriteOrder{3, 3});
        visit(Param::optoMix, s.mixPercent, WriteOrder{4, 6});
        visit(Param::optoSidechainHp, s.sidechainHpHz, WriteOrder{5, 5});
        visit(Param::optoStereoLink, s.stereoLinkPercent, WriteOrder{6, 4});
    }
    else
    {
        static_assert(sizeof(S) == 0, "no mode has this settings value");
    }
}

// A parameter's real value as a settings field: choices as the nearest item
// index within the items, toggles on from 0.5.
inline void setFieldFromValue(float& field, Param::Index, float value) noexcept
{
    field = value;
}
inline void setFieldFromValue(int& field, Param::Index index, float value) noexcept
{
    field = juce::jlimit(0, (int)describe(index).end, (int)std::lroundf(value));
}
inline void setFieldFromValue(bool& field, Param::Index, float value) noexcept
{
    field = value >= 0.5f;
}

// A settings field as the parameter's real value.
constexpr float valueOfField(float field) noexcept
{
    return field;
}
constexpr float valueOfField(int field) noexcept
{
    return (float)field;
}
constexpr float valueOfField(bool field) noexcept
{
    return field ? 1.0f : 0.0f;
}

// A settings value read from the parameters' current real values;
// valueOf(Param::Index) gives each. Fields of no parameter keep their defaults.
template <typename Settings, typename ValueOf> Settings readModeSettings(ValueOf&& valueOf) noexcept
{
    Settings s;
    forEachModeParameter(s, [&](Param::Index index, auto& field, WriteOrder)
                         { setFieldFromValue(field, index, valueOf(index)); });
    return s;
}

// A list of parameter writes put in order by their places, run at once.
class OrderedWrites
{
public:
    void add(int place, Param::Index index, float value) noexcept
    {
        jassert(size < (int)writes.size());
        if (size < (int)writes.size())
            writes[(size_t)size++] = {place, index, value};
    }

    // Adds every parameter of the settings value's mode at its place in the given order.
    template <typename Settings> void addSettings(const Settings& s, int WriteOrder::*order) noexcept
    {
        forEachModeParameter(s, [&](Param::Index index, const auto& field, WriteOrder places)
                             { add(places.*order, index, valueOfField(field)); });
    }

    // Calls write(Param::Index, real value) for each, by place; equal places keep their order.
    template <typename Write> void run(Write&& write) const
    {
        auto sorted = writes;
        for (int i = 1; i < size; ++i)
            for (int j = i; j > 0 && sorted[(size_t)j - 1].place > sorted[(size_t)j].place; --j)
                std::swap(sorted[(size_t)j - 1], sorted[(size_t)j]);
        for (int i = 0; i < size; ++i)
            write(sorted[(size_t)i].index, sorted[(size_t)i].value);
    }

private:
    struct Entry
    {
        int place;
        Param::Index index;
        float value;
    };
    std::array<Entry, 16> writes{};
    int size = 0;
};

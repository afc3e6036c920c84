#pragma once

#include "dsp/EngineSettings.h"

#include <juce_core/juce_core.h>

namespace ai
{

// One setting tried by the listening analysis: a mode with values for every
// mode's controls, and what the offline run of that setting measured. The
// chosen candidate is the settings record that the processor applies; only
// the fields of its own mode are written into the parameters.
struct ListenCandidate
{
    int mode = 0; // 0 VOX, 1 VCA, 2 FET, 3 Opto
    juce::String title;
    juce::String explanation; // set on the chosen candidate only
    juce::String sourceLabel;

    // VOX (leveler); comp is the main control, gain the output control.
    float voxComp = -11.3f;
    float voxGate = -48.0f;
    float voxGain = 0.0f;
    float voxMix = 100.0f;
    bool voxSmooth = false;

    // VCA; threshold is the main control, makeup the output control.
    float vcaThreshold = -20.0f;
    float vcaRatio = 4.0f;
    float vcaAttack = 10.0f;   // ms
    float vcaRelease = 150.0f; // ms
    float vcaMakeup = 0.0f;
    float vcaSidechainHp = 60.0f; // Hz
    float vcaMix = 100.0f;

    // FET; input is the main control, output the output control.
    float fetInput = 18.0f;
    int fetRatioIndex = 0; // 0 4:1, 1 8:1, 2 12:1, 3 20:1, 4 All
    float fetAttack = 3.0f;
    float fetRelease = 5.0f;
    float fetOutput = 30.0f;
    float fetSidechainHp = 60.0f; // Hz
    float fetMix = 100.0f;

    // Opto; peak reduction is the main control, gain the output control.
    float optoPeakReduction = 40.0f;
    float optoGain = 40.0f;
    bool optoIsLimit = false;
    float optoMix = 100.0f;
    float optoSidechainHp = 60.0f; // Hz

    // Measurements of the tuned setting's final offline run.
    float outputPeakDb = -120.0f;
    float levelTargetDb = -120.0f;
    float inputLevelDb = -120.0f;
    float outputLevelDb = -120.0f;
    bool peakLimited = false;
    bool levelMatched = false;
    bool accepted = false;
    float targetGainReductionDb = 0.0f;
    float gainReductionDb = 0.0f;
    float maxGainReductionDb = 0.0f;

    bool operator==(const ListenCandidate&) const = default;
};

// A candidate's values of one mode as that engine's settings value. What a
// candidate does not hold (trims, links, the FET headroom) keeps the engine's
// own default; a VCA release that is not above 0 counts as 2000 ms.
inline VoxSettings toVoxSettings(const ListenCandidate& c) noexcept
{
    VoxSettings s;
    s.gateThresholdDb = c.voxGate;
    s.compDb = c.voxComp;
    s.gainDb = c.voxGain;
    s.mixPercent = c.voxMix;
    s.smoothEnabled = c.voxSmooth;
    return s;
}

inline dsp_engines::VcaSettings toVcaSettings(const ListenCandidate& c) noexcept
{
    dsp_engines::VcaSettings s;
    s.thresholdDb = c.vcaThreshold;
    s.ratio = c.vcaRatio;
    s.attackMs = c.vcaAttack;
    s.releaseMs = c.vcaRelease > 0.0f ? c.vcaRelease : 2000.0f;
    s.makeupDb = c.vcaMakeup;
    s.sidechainHpHz = c.vcaSidechainHp;
    s.mixPercent = c.vcaMix;
    return s;
}

inline dsp_engines::FetSettings toFetSettings(const ListenCandidate& c) noexcept
{
    dsp_engines::FetSettings s;
    s.inputDial = c.fetInput;
    s.ratioIndex = c.fetRatioIndex;
    s.attackDial = c.fetAttack;
    s.releaseDial = c.fetRelease;
    s.outputDial = c.fetOutput;
    s.sidechainHpHz = c.fetSidechainHp;
    s.mixPercent = c.fetMix;
    return s;
}

inline dsp_engines::OptoSettings toOptoSettings(const ListenCandidate& c) noexcept
{
    dsp_engines::OptoSettings s;
    s.peakReductionDial = c.optoPeakReduction;
    s.limitMode = c.optoIsLimit;
    s.gainDial = c.optoGain;
    s.sidechainHpHz = c.optoSidechainHp;
    s.mixPercent = c.optoMix;
    return s;
}

} // namespace ai

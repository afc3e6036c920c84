// The processor's operations that replace or rewrite many parameters at once:
// the A/B slots, their recall merge, re-announcing every parameter and the
// application of a listening settings record.

#include "core/KeltoCompAudioProcessor.h"

#include "core/ParameterState.h"
#include "core/ParameterTree.h"
#include "listen/ListenCandidate.h"

#include <cmath>

namespace
{
using namespace ParameterTree;

// Root properties that belong to the user interface rather than the sound.
bool isUiProperty(const juce::String& name)
{
    return name.startsWith("ui_") || name == "listen_target_gr";
}
} // namespace

juce::ValueTree KeltoCompAudioProcessor::mergeUiState(const juce::ValueTree& snapshot,
                                                      const juce::ValueTree& current)
{
    auto result = snapshot.createCopy();
    if (!result.isValid() || !current.isValid())
        return result;

    auto resultTheme = findParamChild(result, "theme");
    const auto currentTheme = findParamChild(current, "theme");
    if (resultTheme.isValid() && currentTheme.hasProperty(valueProperty))
        resultTheme.setProperty(valueProperty, currentTheme.getProperty(valueProperty), nullptr);

    for (int i = 0; i < current.getNumProperties(); ++i)
    {
        const auto name = current.getPropertyName(i);
        if (isUiProperty(name.toString()))
            result.setProperty(name, current.getProperty(name), nullptr);
    }
    return result;
}

void KeltoCompAudioProcessor::notifyHostOfAllParameters()
{
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost(ranged->getValue());
            ranged->endChangeGesture();
        }
    }
}

void KeltoCompAudioProcessor::setParameterValue(const juce::String& id, float value)
{
    auto* parameter = apvts.getParameter(id);
    // A non-finite value would pass the range's clamps and reach the engines.
    if (parameter == nullptr || !std::isfinite(value))
        return;

    const auto& range = parameter->getNormalisableRange();
    const float normalised = range.convertTo0to1(range.snapToLegalValue(value));

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    parameter->endChangeGesture();
}

namespace
{
// Replaces the live state with snapshot, keeping the user-interface data of
// the moment before the recall.
void recallSnapshot(KeltoCompAudioProcessor& processor, const juce::ValueTree& snapshot)
{
    auto merged = KeltoCompAudioProcessor::mergeUiState(snapshot, processor.apvts.copyState());
    if (!merged.hasType(processor.apvts.state.getType()))
        return;

    replaceParameterState(processor.apvts, merged);
    processor.notifyHostOfAllParameters();
}
} // namespace

void KeltoCompAudioProcessor::selectSlotA()
{
    // Recalling the active slot again would throw away the edits made since.
    if (activeSlot == 1)
        return;

    undoManager.beginNewTransaction();
    if (activeSlot == 2)
        slotB = apvts.copyState();
    if (activeSlot == 0 || !slotA.isValid())
        slotA = apvts.copyState();

    recallSnapshot(*this, slotA);
    activeSlot = 1;
}

void KeltoCompAudioProcessor::selectSlotB()
{
    if (activeSlot == 2)
        return;

    undoManager.beginNewTransaction();
    slotA = apvts.copyState();
    if (!slotB.isValid())
        slotB = referenceState.createCopy();

    recallSnapshot(*this, slotB);
    activeSlot = 2;
}

void KeltoCompAudioProcessor::copyToOtherSlot()
{
    if (activeSlot == 2)
    {
        slotA = apvts.copyState();
        return;
    }

    slotB = apvts.copyState();
    if (activeSlot == 0)
    {
        slotA = apvts.copyState();
        activeSlot = 1;
    }
}

void KeltoCompAudioProcessor::applySettingsToParameters(const ai::ListenCandidate& settings)
{
    // No block may run between the writes: the next one sees them all, the mode among them.
    const juce::ScopedLock callbackLock(getCallbackLock());

    // Edits not yet written into the tree belong to the transaction before this one.
    apvts.copyState();
    undoManager.beginNewTransaction();

    auto write = [this](const char* id, float value)
    {
        setParameterValue(id, value);
    };
    auto flag = [](bool on)
    {
        return on ? 1.0f : 0.0f;
    };

    switch (settings.mode)
    {
        case 0:
            write("vox_comp", settings.voxComp);
            write("vox_gate", settings.voxGate);
            write("vox_gain", settings.voxGain);
            write("vox_mix", settings.voxMix);
            write("vox_smooth", flag(settings.voxSmooth));
            break;
        case 1:
            write("vca_threshold", settings.vcaThreshold);
            write("vca_ratio", settings.vcaRatio);
            write("vca_attack", settings.vcaAttack);
            write("vca_release", settings.vcaRelease > 0.0f ? settings.vcaRelease : 2000.0f);
            write("vca_makeup", settings.vcaMakeup);
            write("vca_sidechain_hp", settings.vcaSidechainHp);
            write("vca_output_trim", 0.0f);
            write("vca_stereo_link", 100.0f);
            write("vca_mix", settings.vcaMix);
            break;
        case 2:
            write("fet_input", settings.fetInput);
            write("fet_ratio", (float)settings.fetRatioIndex);
            write("fet_attack", settings.fetAttack);
            write("fet_release", settings.fetRelease);
            write("fet_output", settings.fetOutput);
            write("fet_sidechain_hp", settings.fetSidechainHp);
            write("fet_output_trim", 0.0f);
            write("fet_stereo_link", 100.0f);
            write("headroom", 16.0f);
            write("fet_mix", settings.fetMix);
            break;
        case 3:
            write("opto_peak_reduction", settings.optoPeakReduction);
            write("opto_gain", settings.optoGain);
            write("opto_is_limit", flag(settings.optoIsLimit));
            write("opto_output_trim", 0.0f);
            write("opto_stereo_link", 100.0f);
            write("opto_sidechain_hp", settings.optoSidechainHp);
            write("opto_mix", settings.optoMix);
            break;
        default:
            break;
    }

    write("mode", (float)settings.mode);

    // Writing the values into the tree now records them in this transaction.
    apvts.copyState();
    undoManager.beginNewTransaction();
}

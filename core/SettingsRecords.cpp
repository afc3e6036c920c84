// The processor's operations that replace or rewrite many parameters at once:
// the A/B slots, their recall merge, re-announcing every parameter and the
// application of a listening settings record.

#include "core/KeltoCompAudioProcessor.h"

#include "core/ModeParameters.h"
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

    const juce::String themeId = describe(Param::theme).id;
    auto resultTheme = findParamChild(result, themeId);
    const auto currentTheme = findParamChild(current, themeId);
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

    OrderedWrites writes;
    switch (settings.mode)
    {
        case voxMode:
            writes.addSettings(ai::toVoxSettings(settings), &WriteOrder::record);
            break;
        case vcaMode:
            writes.addSettings(ai::toVcaSettings(settings), &WriteOrder::record);
            break;
        case fetMode:
            writes.addSettings(ai::toFetSettings(settings), &WriteOrder::record);
            break;
        case optoMode:
            writes.addSettings(ai::toOptoSettings(settings), &WriteOrder::record);
            break;
        default:
            break;
    }
    writes.run([this](Param::Index index, float value) { setParameterValue(describe(index).id, value); });

    // The mode last, whatever the record's mode; the choice keeps it within its items.
    setParameterValue(describe(Param::mode).id, (float)settings.mode);

    // Writing the values into the tree now records them in this transaction.
    apvts.copyState();
    undoManager.beginNewTransaction();
}

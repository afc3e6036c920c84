// The editor's operations behind the page's edits: one parameter with the
// FET input/output link, the user-interface settings, and the listening
// restore. The dispatcher checks the payloads first.

#include "editor/KeltoCompAudioProcessorEditor.h"

#include "core/ParameterState.h"
#include "core/ParameterDescription.h"
#include "core/ParameterTree.h"
#include "editor/PageParameters.h"
#include "editor/StateObject.h"
#include "editor/UiConfig.h"
#include "editor/VarHelpers.h"

#include <cmath>

namespace
{
const juce::Identifier themeKey{"theme"}, scaleKey{"scale"}, historyKey{"history"};

// The page's settings that are stored as sent; the preferences file keeps
// only their valid values.
const juce::Identifier copiedUiKeys[] = {"language", "tips", "history", "grRange", "levelRange", "layers"};

constexpr double minimumScale = 0.85;
constexpr double maximumScale = 1.5;

// The parameter's value in its own units, read back through its range.
float realValue(const juce::RangedAudioParameter& parameter)
{
    return parameter.getNormalisableRange().convertFrom0to1(parameter.getValue());
}
} // namespace

std::vector<float> KeltoCompAudioProcessorEditor::captureParameterValues() const
{
    // The leading :: reaches the free function, which this member of the same name would otherwise
    // hide.
    return ::captureParameterValues(processorRef);
}

void KeltoCompAudioProcessorEditor::beginGestureOnce(const juce::String& id, juce::RangedAudioParameter& parameter)
{
    // insert reports true only for an id not yet in the set, so a drag of many values opens one
    // gesture per parameter. endOpenGestures must close it.
    if (openGestureIds.insert(id).second)
        parameter.beginChangeGesture();
}

// Returns false only when the id or value is refused, and then nothing has changed. A value equal
// to the current one counts as success but opens no gesture and sends nothing to the host.
bool KeltoCompAudioProcessorEditor::setParameterFromPage(const juce::String& id, float value)
{
    if (!isPageParameterId(id))
        return false;

    auto& state = processorRef.apvts;
    auto* parameter = state.getParameter(id);
    if (parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    const auto snapped = snapPageValue(range, value);
    if (!snapped)
        return false;

    // Kept from before the write, since the link needs the distance moved.
    const float current = realValue(*parameter);
    if (std::abs(current - *snapped) < pageValueEpsilon)
        return true;

    beginGestureOnce(id, *parameter);
    parameter->setValueNotifyingHost(range.convertTo0to1(*snapped));

    const auto partnerId = getLinkedPartnerId(id);
    const auto* link = state.getRawParameterValue(describe(Param::inOutLink).id);
    if (partnerId.isNotEmpty() && link != nullptr && link->load() > 0.5f)
    {
        if (auto* partner = state.getParameter(partnerId))
        {
            beginGestureOnce(partnerId, *partner);
            const auto& partnerRange = partner->getNormalisableRange();
            // The partner follows the snapped move, not the value the page sent: a dial going from
            // 10 to 13 takes a partner at 20 to 17, if its range allows. The partner is written
            // directly, so its own move does not come back to this dial.
            const float moved = linkedPartnerValue(partnerRange, realValue(*partner), *snapped - current);
            partner->setValueNotifyingHost(partnerRange.convertTo0to1(moved));
        }
    }
    return true;
}

void KeltoCompAudioProcessorEditor::applyUiSettings(const juce::var& payload)
{
    if (!isJsonObject(payload))
        return;

    // Only keys present in the payload are copied, so a partial payload leaves the other settings
    // as they were.
    for (const auto& key : copiedUiKeys)
        if (payload.hasProperty(key))
            setObjectProperty(uiConfig, key, payload[key]);

    auto& tree = processorRef.apvts.state;
    if (payload.hasProperty(themeKey))
    {
        // Anything but the exact string "dark" selects the light theme.
        const bool dark = payload[themeKey].isString() && payload[themeKey].toString() == "dark";
        // Parameter values not yet written into the tree would overwrite this write later.
        processorRef.apvts.copyState();
        auto themeChild = ParameterTree::findParamChild(tree, describe(Param::theme).id);
        if (themeChild.isValid())
            themeChild.setProperty(ParameterTree::valueProperty, dark ? 1.0 : 0.0, nullptr);
        setObjectProperty(uiConfig, themeKey, dark ? "dark" : "light");
    }

    const auto& scale = payload[scaleKey];
    // Sending the history key applies the scale again even when no scale came with it, using the
    // current factor. A sent scale is clamped, so 2.0 becomes 1.5.
    if (isFiniteNumber(scale) || payload.hasProperty(historyKey))
        applyScale(isFiniteNumber(scale) ? juce::jlimit(minimumScale, maximumScale, (double)scale)
                                         : (double)scaleFactor);
    // Stored after applyScale, so that the settings hold the factor in use and not the number
    // requested.
    setObjectProperty(uiConfig, scaleKey, (double)scaleFactor);

    // uiConfig must be complete by now, as it is written to the state here and to the preferences
    // below.
    writeUiConfigToState();
    tree.setProperty(UiConfig::historyVisibleProperty, (bool)uiConfig[historyKey], nullptr);

    // At once: another instance opened now should find these settings.
    preferencesStore.save(uiConfig);
    repaint();
}

void KeltoCompAudioProcessorEditor::restoreStateSnapshot(const juce::ValueTree& snapshot)
{
    auto merged = KeltoCompAudioProcessor::mergeUiState(snapshot, processorRef.apvts.copyState());
    replaceParameterState(processorRef.apvts, merged);
    // Told last, so that the host hears the restored values and not the replaced ones.
    processorRef.notifyHostOfAllParameters();
}

/*
 * Turns the rows of the parameter table into JUCE parameter objects for the processor's value tree
 * state. createParameterLayout() walks the table, and makeParameter() picks the JUCE class by the
 * row's kind.
 */
#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"

namespace
{
juce::StringArray itemList(const ParameterDescription& d)
{
    juce::StringArray items;
    for (const auto* item : d.items)
        items.add(item);
    return items;
}

// The item lists of the mode and the FET ratio are made once and shared by
// every instance; the theme's is made for each layout.
const juce::StringArray& sharedItemList(const ParameterDescription& d)
{
    static const juce::StringArray modes = itemList(describe(Param::mode));
    static const juce::StringArray fetRatios = itemList(describe(Param::fetRatio));
    return d.index == Param::mode ? modes : fetRatios;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterDescription& d)
{
    const juce::ParameterID id{d.id, 0};
    switch (d.kind)
    {
        case ParameterKind::choice:
        {
            // Both branches yield a temporary StringArray; a copy of a shared list still shares
            // its text, because juce::String counts references.
            const bool shared = d.index == Param::mode || d.index == Param::fetRatio;
            return std::make_unique<juce::AudioParameterChoice>(
                id, d.name, shared ? sharedItemList(d) : itemList(d), (int)d.defaultValue);
        }
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool>(id, d.name, d.defaultValue >= 0.5f);
        // Leaves the switch for the return below, so every path yields a parameter.
        case ParameterKind::number:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(
        id, d.name, juce::NormalisableRange<float>{d.start, d.end, d.interval, d.skew}, d.defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KeltoCompAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The order of adding becomes the host's parameter order.
    for (const auto& d : parameterDescriptions)
        layout.add(makeParameter(d));
    return layout;
}

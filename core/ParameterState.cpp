#include "core/ParameterState.h"

namespace
{
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};
const juce::Identifier paramType{"PARAM"};

float currentValue(juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1(parameter.getValue());
}
} // namespace

void replaceParameterState(juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    // JUCE appends a bare child for each parameter that the new tree lacks and
    // then moves that parameter to its default; give the child the current
    // value first, so the parameter keeps it and the next save carries it.
    auto newState = tree;
    for (auto* p : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr || newState.getChildWithProperty(idProperty, parameter->paramID).isValid())
            continue;

        juce::ValueTree child(paramType);
        child.setProperty(idProperty, parameter->paramID, nullptr);
        child.setProperty(valueProperty, currentValue(*parameter), nullptr);
        newState.appendChild(child, nullptr);
    }

    state.replaceState(newState);

    // A child without a value gave its parameter the default; write it down.
    for (auto child : state.state)
    {
        if (child.hasProperty(valueProperty))
            continue;
        if (auto* parameter = state.getParameter(child.getProperty(idProperty).toString()))
            child.setProperty(valueProperty, currentValue(*parameter), nullptr);
    }
}

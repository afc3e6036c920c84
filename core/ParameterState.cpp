#include "core/ParameterState.h"

void replaceParameterState(juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    state.replaceState(tree);

    // The parameter state appends a bare PARAM child for each parameter that
    // tree lacks and writes its value only once the parameter next changes.
    static const juce::Identifier idProperty{"id"}, valueProperty{"value"};
    for (auto child : state.state)
    {
        if (child.hasProperty(valueProperty))
            continue;
        if (auto* parameter = state.getParameter(child.getProperty(idProperty).toString()))
            child.setProperty(valueProperty, parameter->convertFrom0to1(parameter->getValue()), nullptr);
    }
}

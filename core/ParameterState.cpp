#include "core/ParameterState.h"

#include "core/ParameterTree.h"

#include <cmath>

namespace
{
using namespace ParameterTree;

float currentValue(juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1(parameter.getValue());
}
} // namespace

void replaceParameterState(juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    auto newState = tree;

    // JUCE connects any child with a known id to its parameter, whatever its
    // type; only PARAM children may act, so the others wait outside meanwhile.
    std::vector<std::pair<int, juce::ValueTree>> others;
    for (int i = newState.getNumChildren(); --i >= 0;)
    {
        auto child = newState.getChild(i);
        if (!child.hasType(paramType))
        {
            others.emplace_back(i, child);
            newState.removeChild(i, nullptr);
        }
    }

    // A value that is not a finite number ("nan", "inf") counts as absent, so
    // the parameter takes its default instead of a value it cannot hold.
    for (auto child : newState)
        if (child.hasProperty(valueProperty) && !std::isfinite((float)child.getProperty(valueProperty)))
            child.removeProperty(valueProperty, nullptr);

    // JUCE appends a bare child for each parameter that the new tree lacks and
    // then moves that parameter to its default; give the child the current
    // value first, so the parameter keeps it and the next save carries it.
    for (auto* p : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr || findParamChild(newState, parameter->paramID).isValid())
            continue;

        juce::ValueTree child(paramType);
        child.setProperty(idProperty, parameter->paramID, nullptr);
        child.setProperty(valueProperty, currentValue(*parameter), nullptr);
        newState.appendChild(child, nullptr);
    }

    state.replaceState(newState);

    for (auto it = others.rbegin(); it != others.rend(); ++it)
        state.state.addChild(it->second, it->first, nullptr);

    // A child without a value gave its parameter the default; write it down.
    for (auto child : state.state)
    {
        if (!child.hasType(paramType) || child.hasProperty(valueProperty))
            continue;
        if (auto* parameter = state.getParameter(child.getProperty(idProperty).toString()))
            child.setProperty(valueProperty, currentValue(*parameter), nullptr);
    }
}

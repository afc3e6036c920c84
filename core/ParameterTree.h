#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The shape of the parameter state's tree: one "PARAM" child per parameter
// with the properties "id" and "value".
namespace ParameterTree
{
inline const juce::Identifier idProperty{"id"};
inline const juce::Identifier valueProperty{"value"};
inline const juce::Identifier paramType{"PARAM"};

// The first PARAM child with this id, or an invalid tree.
inline juce::ValueTree findParamChild(const juce::ValueTree& tree, const juce::String& id)
{
    for (auto child : tree)
        if (child.hasType(paramType) && child.getProperty(idProperty).toString() == id)
            return child;
    return {};
}
} // namespace ParameterTree

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

// Parameter-state trees written out by hand, as older versions and hostile
// files give them: one PARAM child per id, in the order given.
inline juce::ValueTree param(const juce::String& id, const juce::var& value)
{
    juce::ValueTree child("PARAM");
    child.setProperty("id", id, nullptr);
    child.setProperty("value", value, nullptr);
    return child;
}

inline juce::ValueTree stateWith(std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::ValueTree tree("Parameters");
    for (const auto& [id, value] : values)
        tree.appendChild(param(id, value), nullptr);
    return tree;
}

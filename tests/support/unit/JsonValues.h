#pragma once

#include <juce_core/juce_core.h>

// Reading JSON values as JUCE holds them, for checks on replies and frames.

// The property names of an object in their order; empty for anything else.
inline juce::StringArray keysOf(const juce::var& value)
{
    juce::StringArray keys;
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add(property.name.toString());
    return keys;
}

// The text of an error reply: an object whose only property "error" holds a
// text. Empty for any other value.
inline juce::String errorOf(const juce::var& reply)
{
    auto* object = reply.getDynamicObject();
    if (object == nullptr || object->getProperties().size() != 1 || !reply["error"].isString())
        return {};
    return reply["error"].toString();
}

// JSON text parsed, given as UTF-8.
inline juce::var parseJson(const char* utf8)
{
    return juce::JSON::parse(juce::String::fromUTF8(utf8));
}

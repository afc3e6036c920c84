#include "editor/RequestPayloads.h"

#include <limits>

juce::String payloadText(const juce::var& payload, const juce::Identifier& key)
{
    const auto& value = payload[key];
    // An object's text would be its address.
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();
    return {};
}

std::optional<int> parseFactoryPresetIndex(const juce::String& digits, int count)
{
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return std::nullopt;

    // Accumulate with a bound, so that a long run of digits neither wraps
    // nor costs more than one pass.
    juce::int64 index = 0;
    for (auto p = digits.getCharPointer(); !p.isEmpty(); ++p)
    {
        index = index * 10 + (juce::int64)(*p - '0');
        if (index >= count)
            return std::nullopt;
    }
    return (int)index;
}

std::optional<juce::String> checkUserPresetName(const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || trimmed.length() > maxUserPresetNameLength || trimmed.containsAnyOf("/\\:"))
        return std::nullopt;
    return trimmed;
}

namespace
{
// True when the JSON text of value certainly exceeds budget characters: every
// value takes at least one character, every string its length, every level of
// nesting two brackets. Bounded by budget, so a deep or huge payload is
// refused before JUCE's writer recurses through it or builds its text.
bool certainlyLongerThan(const juce::var& value, int depth, int& budget)
{
    if (--budget < 0 || depth * 2 > maxUiPayloadLength)
        return true;

    if (value.isString())
    {
        budget -= value.toString().length();
        return budget < 0;
    }
    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            if (certainlyLongerThan(element, depth + 1, budget))
                return true;
        return false;
    }
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            budget -= property.name.toString().length();
            if (budget < 0 || certainlyLongerThan(property.value, depth + 1, budget))
                return true;
        }
    }
    return false;
}
} // namespace

bool isAcceptableUiPayload(const juce::var& payload)
{
    // An array is an object to JUCE's var, not to the page.
    if (payload.getDynamicObject() == nullptr)
        return false;

    int budget = maxUiPayloadLength;
    if (certainlyLongerThan(payload, 1, budget))
        return false;

    return juce::JSON::toString(payload).length() <= maxUiPayloadLength;
}

/*
 * Checks and builds the JSON values held in juce::var, with the error reply composed from the two
 * object helpers.
 */
#include "editor/VarHelpers.h"

#include <cmath>

bool isFiniteNumber(const juce::var& value)
{
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return false;
    return std::isfinite((double)value);
}

juce::var makeErrorReply(const juce::String& text)
{
    auto reply = makeEmptyObject();
    setObjectProperty(reply, "error", text);
    return reply;
}

void setObjectProperty(const juce::var& target, const juce::Identifier& name, const juce::var& value)
{
    // A const var still points to a mutable object, so the write shows in every var that shares
    // it.
    if (auto* object = target.getDynamicObject())
        object->setProperty(name, value);
}

juce::var makeEmptyObject()
{
    return juce::var(new juce::DynamicObject());
}

bool isJsonObject(const juce::var& value)
{
    return value.getDynamicObject() != nullptr && !value.isArray();
}

/*
 * Reads the variable's current value on construction and writes it back on destruction, so set()
 * can be called repeatedly in between. A variable that did not exist is unset again at the end,
 * not left as an empty string.
 */
#pragma once

#include "support/TestPlatform.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Sets or clears one environment variable for a test and puts the old value
// back when it goes.
class ScopedVariable
{
public:
    explicit ScopedVariable(const char* variableName)
        : name(variableName), saved(test_platform::getVariable(variableName))
    {
    }
    ScopedVariable(const char* variableName, const std::optional<juce::String>& value) : ScopedVariable(variableName)
    {
        set(value);
    }
    ~ScopedVariable()
    {
        if (saved)
            test_platform::setVariable(name, *saved);
        else
            test_platform::unsetVariable(name);
    }
    void set(const std::optional<juce::String>& value) const
    {
        if (value)
            test_platform::setVariable(name, value->toStdString());
        else
            test_platform::unsetVariable(name);
    }

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // A bare pointer, not a copy: the text must outlive this object, as a string literal does.
    const char* name;
    std::optional<std::string> saved;
};

#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets or clears one environment variable for a test and puts the old value
// back when it goes.
class ScopedVariable
{
public:
    explicit ScopedVariable(const char* variableName) : name(variableName)
    {
        if (const char* old = std::getenv(name))
            saved = old;
    }
    ScopedVariable(const char* variableName, const std::optional<juce::String>& value) : ScopedVariable(variableName)
    {
        set(value);
    }
    ~ScopedVariable()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }
    void set(const std::optional<juce::String>& value) const
    {
        if (value)
            setenv(name, value->toRawUTF8(), 1);
        else
            unsetenv(name);
    }

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> saved;
};

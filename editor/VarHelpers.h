#pragma once

#include <juce_core/juce_core.h>

// Small operations on JSON values as JUCE holds them, shared by the editor,
// its request handling and the state builders.

// True for an int, a 64-bit int or a double whose value is finite; a bool, a
// string, void, an object or an array is no number.
bool isFiniteNumber(const juce::var& value);

// A new object whose only property "error" holds the text.
juce::var makeErrorReply(const juce::String& text);

// Sets a property on the object that target holds; does nothing when target
// holds no object.
void setObjectProperty(const juce::var& target, const juce::Identifier& name, const juce::var& value);

// A new, empty object.
juce::var makeEmptyObject();

// True when value holds an object that is not an array.
bool isJsonObject(const juce::var& value);

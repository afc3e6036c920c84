#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Checks of the page's request payloads that need no editor: each answers
// whether a payload may go on, so that a refused request changes nothing.

// A payload property as text. Only strings, numbers and booleans have a text;
// anything else (void, objects, arrays) reads as empty text.
juce::String payloadText(const juce::var& payload, const juce::Identifier& key);

// The index in "factory:<digits>": digits only, leading zeros allowed, below
// count. Nothing for an empty, malformed or out-of-range rest.
std::optional<int> parseFactoryPresetIndex(const juce::String& digits, int count);

// The longest user preset name, in characters.
inline constexpr int maxUserPresetNameLength = 60;

// The name trimmed of surrounding white space when it can name a preset file:
// not empty, at most maxUserPresetNameLength characters, no "/", "\" or ":".
std::optional<juce::String> checkUserPresetName(const juce::String& name);

// The longest "ui" payload, in characters of its multi-line JSON text.
inline constexpr int maxUiPayloadLength = 4096;

// True for an object whose multi-line JSON text has at most
// maxUiPayloadLength characters.
bool isAcceptableUiPayload(const juce::var& payload);

#pragma once

#include <juce_core/juce_core.h>

// JSON text that comes from outside the editor: the "ui_web_config" of a
// restored state or a loaded preset, and the preferences file. JUCE's reader
// recurses once per array or object, so a few kilobytes of brackets overflow
// the message thread's stack; every such text passes these limits before it
// is parsed, and a text beyond them counts as absent.
namespace GuardedJson
{
// The preferences file's own limit; a configuration is a few hundred bytes.
inline constexpr int maxBytes = 32768;

// The configuration is one object with one nested object ("layers").
inline constexpr int maxDepth = 64;

// True when the text is valid UTF-8 of at most maxBytes bytes whose arrays and
// objects nest at most maxDepth deep, counted as JUCE's reader reads them:
// brackets inside strings quoted with " or ' do not count.
bool isWithinLimits(const juce::String& text);

// The parsed text, or void when it is beyond the limits or not JSON.
juce::var parse(const juce::String& text);
} // namespace GuardedJson

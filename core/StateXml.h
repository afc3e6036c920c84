#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the parameter state's XML from outside input: a host's saved state
// or a user preset file. JUCE's parser expands entities that a document type
// declares (a few hundred bytes can ask for gigabytes) and recurses once per
// nesting level, so both readers check the text with a cheap scan first.

// Deepest nesting that a state document may have. A state is the root and its
// PARAM children, two levels; 32 leaves room for anything a later version may
// nest and still keeps the parser's recursion to a few kilobytes of stack.
constexpr int maxStateXmlDepth = 32;

// True when the text may be handed to JUCE's parser: it is valid UTF-8, it
// contains no document type or entity declaration ("<!DOCTYPE", "<!ENTITY",
// in any case), its markup is plain (elements with quoted attributes, text, comments, CDATA,
// processing instructions; references only to the predefined entities, other
// names without markup, or character numbers), an instruction inside an
// element is followed by markup rather than text (JUCE's parser would loop
// there for ever), and its elements nest no deeper than maxStateXmlDepth.
// Reads each character once; any thread.
bool isSafeStateXml(const juce::String& text);

// The document element of the text, or null when the scan above refuses it or
// it does not parse.
std::unique_ptr<juce::XmlElement> parseStateXml(const juce::String& text);

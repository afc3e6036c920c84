#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Reading the parameter state's XML from outside input: a host's saved state
// or a user preset file. JUCE's parser expands entities that a document type
// declares (a few hundred bytes can ask for gigabytes) and recurses once per
// nesting level, so both readers check the text with a cheap scan first.

// Deepest nesting that a state document may have. A state is the root and its
// PARAM children, two levels; 32 leaves room for anything a later version may
// nest and still keeps the parser's recursion to a few kilobytes of stack.
constexpr int maxStateXmlDepth = 32;

// Largest state text that is read, in bytes. The plug-in's own state is a few
// kilobytes (48 parameters, a UI configuration of at most 32 KB, names of at
// most 60 characters); beyond this a restore would only cost time and memory.
constexpr size_t maxStateXmlBytes = 64 * 1024 * 1024;

// Most elements that a state may have. The plug-in writes the root and one
// element per parameter; JUCE's value trees insert and look up children by
// walking or shifting the list, so a restore of very many costs time
// quadratic in their number.
constexpr int maxStateXmlElements = 4096;

// Most attributes that one element may have. The plug-in writes five at most;
// JUCE finds an attribute by walking the element's list, so an element with
// very many makes every later save quadratic in their number.
constexpr int maxStateXmlAttributes = 256;

// True when the text may be handed to JUCE's parser: it is valid UTF-8 of at
// most maxStateXmlBytes, it contains no document type or entity declaration
// ("<!DOCTYPE", "<!ENTITY", in any case), its markup is plain (elements with
// quoted attributes, text, comments, CDATA, processing instructions;
// references only to the predefined entities, other names without markup, or
// character numbers), an instruction inside an element is followed by markup
// rather than text (JUCE's parser would loop there for ever), and its elements
// nest no deeper than maxStateXmlDepth, number at most maxStateXmlElements and
// have at most maxStateXmlAttributes attributes each. Reads each character
// once; any thread.
bool isSafeStateXml(const juce::String& text);

// The document element of the text, or null when the scan above refuses it or
// it does not parse. Attribute values that hold references are decoded by the
// scan, in time linear in their length, and reach the element as JUCE's
// parser would have read them.
std::unique_ptr<juce::XmlElement> parseStateXml(const juce::String& text);

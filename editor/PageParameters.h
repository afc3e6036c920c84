#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The parameters that the page reads and writes, and the checks that a value
// from the page passes before it reaches one of them. Message thread.

// The 34 page parameter ids in the page's order; the state object's "values"
// and the schema follow it. Built on first use.
const juce::StringArray& getParameterIds();

// True for one of the 34 page ids (exact, case-sensitive).
bool isPageParameterId(const juce::String& id);

// How far outside its range a page value may lie and still land on the
// range's end: the page formats values with a few decimals.
inline constexpr float pageValueTolerance = 0.0001f;

// A change smaller than this is no change: the page sends back what it shows.
inline constexpr float pageValueEpsilon = 0.000001f;

// The legal value of range nearest to value, or nothing when value is not
// finite or lies more than pageValueTolerance outside the range.
std::optional<float> snapPageValue(const juce::NormalisableRange<float>& range, float value);

// With the FET input/output link on, the dial that moves the other way when id
// moves: "fet_output" for "fet_input" and back; empty for every other id.
juce::String getLinkedPartnerId(const juce::String& id);

// The linked dial's new value: it moves by delta the other way, kept inside
// its range.
float linkedPartnerValue(const juce::NormalisableRange<float>& partnerRange, float partnerValue, float delta);

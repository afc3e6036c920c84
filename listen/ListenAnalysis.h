#pragma once

#include "listen/ListenCapture.h"
#include "listen/ListenRequest.h"
#include "listen/ListenResult.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

// The whole analysis of one capture: checks the request, measures the capture,
// refuses one without enough usable audio, tunes one starting setting per
// engine, keeps the best scoring one (retrying once at a smaller automatic
// depth when none was accepted) and explains the result in Chinese. Analysis
// task only; never throws on bad input, and a null cancel flag never cancels.
ai::ListenResult buildListenSuggestion(const ai::ListenCapture& capture, bool voxSmooth,
                                       const std::atomic<bool>* cancelFlag, ai::ListenRequest request);

// Tunes one trial's starting setting against the capture, as ai::tuneCandidate does.
using CandidateTuning =
    std::function<void(const ai::ListenCapture&, ai::ListenCandidate&, const std::atomic<bool>* cancelFlag)>;

// The same analysis with each trial tuned by tune in place of ai::tuneCandidate.
ai::ListenResult buildListenSuggestion(const ai::ListenCapture& capture, bool voxSmooth,
                                       const std::atomic<bool>* cancelFlag, ai::ListenRequest request,
                                       const CandidateTuning& tune);

// "LEV", "VCA", "FET", any other mode "Opto".
juce::String modeShortName(int mode);

// The rules that buildListenSuggestion applies, for any thread.
namespace listen_analysis
{

// A target of 0, or finite and within 0.5 .. 24, and an engine of -1 .. 3.
bool isValidRequest(ai::ListenRequest request) noexcept;

// The depth chosen for a source class from the capture's dynamic range.
float automaticDepthDb(int classCode, float dynamicRangeDb) noexcept;

// Score bias per engine (LEV, VCA, FET, Opto) for a source class; 0 for
// unclassified material.
std::array<float, 4> engineBias(int classCode) noexcept;

// How far the gain reduction may miss the target: 12 % (0.25 .. 0.75 dB) of a
// manual target, 1.2 dB of an automatic depth.
float targetToleranceDb(float targetDb, bool manualTarget) noexcept;

// The tuning accepted the candidate, its gain reduction is within the
// tolerance and its largest reduction at most 9 dB over the target.
bool meetsTarget(const ai::ListenCandidate& candidate, float targetDb, bool manualTarget) noexcept;

// Lower is better: level change, engine bias, distance to the target, excess
// peak reduction, and 100 for a candidate that was not accepted.
float score(const ai::ListenCandidate& candidate, float targetDb, float bias) noexcept;

// A number with one decimal, rounded to the nearest tenth; -0.04 is "-0.0".
juce::String formatTenths(float value);

} // namespace listen_analysis

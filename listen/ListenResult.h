#pragma once

#include "listen/AcousticFeatures.h"
#include "listen/ListenCandidate.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace ai
{

// The outcome of one listening analysis, handed back by its task's future.
struct ListenResult
{
    AcousticFeatures features;              // as measured; defaults for an invalid request
    ListenCandidate candidate;              // the chosen setting, the record the editor applies
    std::vector<ListenCandidate> candidates; // every setting tried, in the order of the trials
    juce::String message;                   // the explanation, or why there is no result
    bool ready = false;                     // the chosen setting may be applied
};

} // namespace ai

#pragma once

#include "listen/ListenCandidate.h"
#include "listen/ListenCapture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace ai
{

// What one offline run of a candidate over the excerpt measured.
struct SimulationResult
{
    float outputLevelDb = -120.0f;     // RMS over the active frames, -120 at 1e-6 and below
    float outputPeakDb = -120.0f;      // largest output sample, -120 at 1e-6 and below
    float gainReductionDb = 0.0f;      // end-of-block readings weighted by the block's active input energy
    float maxGainReductionDb = 0.0f;   // largest end-of-block reading, 0 or more
};

// What tuneCandidate prepares once and every run reads.
struct SimulationContext
{
    const ListenCandidate& candidate; // mode and parameter values, read at each run
    const juce::dsp::ProcessSpec& spec;
    int blockSize;                    // about 2 ms
    double sampleRate;
    int sampleCount;                  // samples of the excerpt
    const std::atomic<bool>* cancelFlag; // may be null
    const juce::AudioBuffer<float>& excerpt; // left = mid + side, right = mid - side
    const std::vector<bool>& activeFrames;
    int frameLength;                  // about 20 ms
    std::int64_t activeSampleCount;   // both channels' samples in active frames
};

// Output control of the mode to its gain in dB: the leveler's and the VCA's are
// dB already; the FET output and Opto gain dials follow their engines' curves.
float outputControlToDb(int mode, float value) noexcept;

// Stores the magnitude m, rounded to 0.1, in the mode's main control (negated
// for the leveler and the VCA, whose controls are thresholds).
void setMainControl(ListenCandidate& candidate, float magnitude) noexcept;

// Runs a fresh private engine of the candidate's mode over the whole excerpt in
// blocks of the context, with value in place of the output control. Analysis
// task only; a cancelled run or an unknown mode measures nothing.
SimulationResult simulateCandidate(const SimulationContext& context, float outputControl);

// Searches the main control towards the candidate's target gain reduction, then
// the output control towards the input level + 0.2 dB with the peak at or below
// -0.1 dBFS, and records the final run's measurements and flags. Analysis task
// only; returns early, flags cleared, on an unusable excerpt or a cancel.
void tuneCandidate(const ListenCapture& capture, ListenCandidate& candidate, const std::atomic<bool>* cancelFlag);

} // namespace ai

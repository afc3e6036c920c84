#pragma once

#include <cstdint>
#include <vector>

namespace ai
{

// One captured excerpt of the input, as mid and side. Made by the capture
// front end and never changed once handed on.
struct ListenCapture
{
    std::vector<float> mid;  // (left + right) / 2, or the mono sample
    std::vector<float> side; // (left - right) / 2, or 0 for mono; as long as mid
    double sampleRate = 48000.0;
    double bpm = 120.0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
};

} // namespace ai

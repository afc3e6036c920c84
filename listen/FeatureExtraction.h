#pragma once

#include "listen/AcousticFeatures.h"
#include "listen/ListenCapture.h"

#include <cstdint>

namespace ai
{

// Measures one capture; with classify set it also names the source class.
// A pure function of the capture: no state, no locks, any thread. A capture
// whose rate is not a positive finite number, or whose mid and side differ in
// length, yields the default record. Non-finite samples count as 0.
AcousticFeatures extractFeatures(const ListenCapture& capture, bool classify);

// Whole samples in the given seconds at the rate, rounded, at least 1. Shared by
// the analysis' frame, hop and block lengths; safe for any positive rate.
std::int64_t samplesIn(double seconds, double sampleRate) noexcept;

// The FFT order of the spectrum frames: about 85 ms at the rate, 10 .. 15.
int spectrumOrder(double sampleRate) noexcept;

} // namespace ai

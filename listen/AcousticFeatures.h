#pragma once

#include <cstdint>
#include <string>

namespace ai
{

// What the analysis measured in one capture. Levels are in dB, shares in
// percent of the energy at 20 Hz and above. The texts are UTF-8.
struct AcousticFeatures
{
    double bpm = 120.0; // the capture's tempo and metre, copied
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
    double sampleRate = 48000.0;      // the capture's sample rate, Hz
    float peakDb = -60.0f;            // sample peak of left and right
    float levelDb = -60.0f;           // RMS level of the active frames
    float crestDb = 0.0f;             // peakDb - levelDb
    float dynamicRangeDb = 0.0f;      // 10th to 90th percentile of the active frame levels
    float centroidHz = 1000.0f;       // spectral centroid over the whole analysis
    float activePercent = 100.0f;     // active samples in the active span, 1 .. 100
    float durationSeconds = 0.0f;     // length of the capture
    float activeSeconds = 0.0f;       // total length of the active frames
    std::int32_t onsetCount = 0;      // confirmed onsets
    float onsetRatio = 0.0f;          // confirmed onsets / onset candidates, 0 .. 1
    float spectralFlatness = 0.0f;    // 700 to 6000 Hz, 0 .. 1
    float bandVariation = 0.0f;       // summed deviation of seven octave-band shares over time
    float centroidVariation = 0.0f;   // deviation of the frame centroid over max(1, its mean)
    float sideToMidRatio = 0.0f;      // side RMS over mid RMS in the active frames
    std::string description;          // class description
    float shareBelow60Percent = 0.0f; // 20 Hz up to below 60 Hz
    float share60To250Percent = 0.0f;
    float share250To2000Percent = 0.0f;
    float share2000To6000Percent = 0.0f;
    float shareAbove6000Percent = 0.0f;
    std::int32_t classCode = 0; // source class: 0 none, 1, 2, 4, 5, 6 or 8
    bool spareFlag = false;     // always false
    std::string label;          // class label, shown as the source label
    std::string spareText;      // always empty
    std::string hint;           // advice; set only for insufficient audio

    bool operator==(const AcousticFeatures&) const = default;
};

} // namespace ai

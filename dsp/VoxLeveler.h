#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// One-pole coefficient 1 - exp(-1 / (seconds * sampleRate)).
double voxTimeCoefficient(double seconds, double sampleRate) noexcept;

// Leveling amount in dB for a requested amount a (clamped to 0 .. 36): a little more in the middle.
double levelerAmountCurve(double amountDb) noexcept;

// Linear gain to dB with a floor of 1e-12 (-240 dB).
double voxGainToDb(double gain) noexcept;

// dB to linear gain, 10^(0.05 dB), no floor.
double voxDbToGain(double decibels) noexcept;

// The 12 ms look-ahead window in whole samples, at least 1; a rate that is
// not positive counts as 48000. The processor reports it as its latency.
int lookAheadWindowSamples(double sampleRate) noexcept;

// For each pushed value, the mean of the last W + 1 sliding minima, each the
// smallest of the last W + 1 values. A gain smoothed this way never exceeds
// the gain of any sample inside the window it covers.
//
// The minima come block by block (van Herk, Gil-Werman): pushes fill blocks of
// W + 1 values; within a block a running minimum covers the values so far, and
// the rest of the window lies in the block before, whose minima from each
// offset to its end are computed once when it fills. Each push then costs a
// few comparisons whatever the values, where a queue of candidates costs a
// data-dependent loop.
class SlidingMinSmoother
{
public:
    // The smoother's state copied into a value that a processing loop can keep
    // in registers; a run of pushes through it equals the same pushes on the
    // smoother, once written back with finish.
    struct Cursor
    {
        double push(double value) noexcept
        {
            // blockAt[1] holds the previous block's minimum from that offset on
            // (the slot past the block's end, infinity, stands for none left);
            // blockAt[0] was read by the push before, and takes this value.
            prefixMinimum = std::min(prefixMinimum, value);
            const double minimum = std::min(blockAt[1], prefixMinimum);
            *blockAt = value;
            if (++blockAt == blockEnd)
                finishBlock();

            runningSum += minimum - *averageAt;
            *averageAt = minimum;
            averageAt = averageAt + 1 == averageEnd ? averageBegin : averageAt + 1;

            return std::min(1.0, std::max(0.0, runningSum / averageLength));
        }

        // The filled block's values become its minima from each offset to its end.
        void finishBlock() noexcept
        {
            for (std::ptrdiff_t i = blockEnd - blockBegin - 2; i >= 0; --i)
                blockBegin[i] = std::min(blockBegin[i], blockBegin[i + 1]);
            blockAt = blockBegin;
            prefixMinimum = std::numeric_limits<double>::infinity();
        }

        double* blockBegin;
        double* blockEnd; // W + 1 slots past blockBegin; the slot there holds infinity
        double* blockAt;
        double* averageBegin;
        double* averageEnd;
        double* averageAt;
        double prefixMinimum;
        double averageLength;
        double runningSum;
    };

    // Sizes the rings for a window of W samples (may allocate), then resets.
    void setWindow(int windowSamples);

    // Forgets every value: the average restarts at 1 (no reduction).
    void reset() noexcept;

    // Adds a value and returns the smoothed result, clamped to 0 .. 1.
    double push(double value) noexcept
    {
        Cursor cursor = begin();
        const double result = cursor.push(value);
        finish(cursor);
        return result;
    }

    // The current state as a cursor, and its write-back.
    Cursor begin() noexcept
    {
        double* block = blockRing.data();
        double* average = averageRing.data();
        return {block,
                block + (blockRing.size() - 1),
                block + blockPos,
                average,
                average + averageRing.size(),
                average + averagePos,
                prefixMinimum,
                averageLength,
                runningSum};
    }
    void finish(const Cursor& cursor) noexcept
    {
        blockPos = (std::uint64_t)(cursor.blockAt - cursor.blockBegin);
        averagePos = (std::uint64_t)(cursor.averageAt - cursor.averageBegin);
        prefixMinimum = cursor.prefixMinimum;
        runningSum = cursor.runningSum;
    }

    // W + 2 slots: the current block's values up to blockPos, the previous
    // block's suffix minima after it, and infinity at the end.
    std::vector<double> blockRing;
    std::vector<double> averageRing;
    std::uint64_t blockPos = 0;
    std::uint64_t averagePos = 0;
    double prefixMinimum = std::numeric_limits<double>::infinity();
    double runningSum = 0.0;

private:
    double averageLength = 1.0;
};

// The VOX mode's vocal leveler: a downward gate, a boost by the leveling
// amount pulled back by a program-dependent leveling gain, and a safety
// limiter below 0.999 of full scale. The smooth switch crossfades to a path
// delayed by a 12 ms window whose gain is smoothed over that window. All state
// and arithmetic is double.
class VoxLeveler
{
public:
    VoxLeveler();

    // Takes the sample rate (48000 when not positive), sizes the look-ahead rings and resets.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Clears detectors, envelopes, rings and meters; the crossfade jumps to the smooth switch.
    void reset();

    // Levels the first one or two channels in place. Bypassed, every stage still
    // runs but the block leaves as the input (delayed by the window on the smooth path).
    void process(juce::AudioBuffer<float>& buffer, bool bypassed);

    double sampleRate = 48000.0;

    // Parameter fields, written by the owner and read once per process call.
    std::atomic<float> gateThresholdDb{-80.0f}; // -79 or below: gate off
    std::atomic<float> compDb{0.0f};            // -36 .. 0; its negation is the leveling amount
    std::atomic<float> gainDb{0.0f};            // output gain of the processed part, -36 .. 0
    std::atomic<float> mixPercent{100.0f};
    std::atomic<bool> smoothEnabled{false};

    // State. Written only by the leveler.
    SlidingMinSmoother gainSmoother;
    SlidingMinSmoother combinedSmoother;
    std::vector<double> boostedDelay[2];
    std::vector<float> inputDelay[2];
    std::vector<double> gateDelay;
    // The last 2W + 1 values pushed into each smoother. On the direct path the
    // smoothers' output is not heard, so they fall behind and are rebuilt from
    // these when the crossfade leaves the direct path.
    std::vector<double> gainHistory;
    std::vector<double> combinedHistory;
    int historyPos = 0;
    std::uint64_t pushesSinceReset = 0;
    bool smoothersBehind = false;
    int windowSamples = 576;
    int ringIndex = 0;
    double crossfade = 0.0;
    double limiterGain = 1.0;
    double inputMeanSquare[2]{};
    double gatedMeanSquare[2]{};
    double gateReductionDb = 0.0;
    double fastReductionDb = 0.0;
    double slowReductionDb = 0.0;
    double smoothedAmountDb = 0.0;
    double smoothedGainDb = 0.0;
    double smoothedMix = 1.0;

    // Meters at the end of the last call, dB: gate + leveling + limiter, and leveling alone.
    std::atomic<float> totalReductionDb{0.0f};
    std::atomic<float> levelerReductionDb{0.0f};

private:
    struct Setup;

    // Per-sample values that one pass over a chunk hands to the next.
    struct PassValues
    {
        static constexpr int chunk = 128;
        double boost[chunk], outputGain[chunk], mix[chunk]; // filled only while the controls glide
        double constantBoost, constantOutputGain, constantMix;
        double gate[chunk], gateGain[chunk], level[chunk], decay[chunk], levelingGain[chunk];
        double limiterTarget[chunk], combined[chunk], lookAhead[chunk];
        double boosted[2][chunk];
    };

    // Which output the last pass writes: a path alone, or both crossfaded; "dry"
    // variants are the bypassed ones.
    enum class OutputPath
    {
        direct,
        dry,
        delayed,
        delayedDry,
        blend,
        blendDry
    };

    // Brings the smoothers up to the values recorded since they fell behind.
    void catchUpSmoothers() noexcept;

    template <int Channels, bool Gliding>
    void run(float* const* channels, int numSamples, bool bypassed, const Setup& setup) noexcept;

    template <int Channels, bool Gliding, OutputPath Path>
    void outputPass(float* const* block, int count, int& index, double& delayedGate, double& fade,
                    const PassValues& at, const Setup& setup) noexcept;
};

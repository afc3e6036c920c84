#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
class SlidingMinSmoother
{
public:
    struct Entry
    {
        std::uint64_t index;
        double value;
    };

    // The smoother's state copied into a value that a processing loop can keep
    // in registers, with the queue's front and back as pointers; a run of pushes
    // through it equals the same pushes on the smoother, once written back with finish.
    struct Cursor
    {
        double push(double value) noexcept
        {
            // Indices grow by one per push, so at most the front entry expires.
            if (front != back && nextIndex - front->index > window)
                front = front + 1 == ringEnd ? ringBegin : front + 1;

            while (front != back)
            {
                Entry* last = (back == ringBegin ? ringEnd : back) - 1;
                if (last->value < value)
                    break;
                back = last;
            }

            *back = {nextIndex, value};
            back = back + 1 == ringEnd ? ringBegin : back + 1;
            ++nextIndex;

            const double minimum = front->value;
            runningSum += minimum - *averageAt;
            *averageAt = minimum;
            averageAt = averageAt + 1 == averageEnd ? averageBegin : averageAt + 1;

            return std::min(1.0, std::max(0.0, runningSum / averageLength));
        }

        Entry* ringBegin;
        Entry* ringEnd;
        Entry* front;
        Entry* back; // one past the newest entry
        double* averageBegin;
        double* averageEnd;
        double* averageAt;
        std::uint64_t window;
        std::uint64_t nextIndex;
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
        Entry* ring = minRing.data();
        const std::uint64_t size = minRing.size();
        double* average = averageRing.data();
        return {ring,
                ring + size,
                ring + head,
                ring + (head + count) % size,
                average,
                average + averageRing.size(),
                average + averagePos,
                window,
                nextIndex,
                averageLength,
                runningSum};
    }
    void finish(const Cursor& cursor) noexcept
    {
        const std::uint64_t size = minRing.size();
        head = (std::uint64_t)(cursor.front - cursor.ringBegin);
        count = ((std::uint64_t)(cursor.back - cursor.ringBegin) + size - head) % size;
        averagePos = (std::uint64_t)(cursor.averageAt - cursor.averageBegin);
        nextIndex = cursor.nextIndex;
        runningSum = cursor.runningSum;
    }

    std::vector<Entry> minRing;
    std::vector<double> averageRing;
    std::uint64_t head = 0;
    std::uint64_t count = 0;
    std::uint64_t averagePos = 0;
    std::uint64_t nextIndex = 0;
    double runningSum = 0.0;

private:
    std::uint64_t window = 0;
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

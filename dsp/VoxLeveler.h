#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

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

// For each pushed value, the mean of the last W + 1 sliding minima, each the
// smallest of the last W + 1 values. A gain smoothed this way never exceeds
// the gain of any sample inside the window it covers.
class SlidingMinSmoother
{
public:
    // Sizes the rings for a window of W samples (may allocate), then resets.
    void setWindow(int windowSamples);

    // Forgets every value: the average restarts at 1 (no reduction).
    void reset() noexcept;

    // Adds a value and returns the smoothed result, clamped to 0 .. 1.
    double push(double value) noexcept
    {
        const std::uint64_t ringSize = minRing.size();

        while (count > 0 && nextIndex - minRing[head].index >= window + 1)
        {
            if (++head == ringSize)
                head = 0;
            --count;
        }

        while (count > 0 && minRing[wrap(head + count - 1, ringSize)].value >= value)
            --count;

        minRing[wrap(head + count, ringSize)] = {nextIndex, value};
        ++nextIndex;
        ++count;

        const double minimum = minRing[head].value;
        runningSum += minimum - averageRing[averagePos];
        averageRing[averagePos] = minimum;
        if (++averagePos == averageRing.size())
            averagePos = 0;

        return juce::jlimit(0.0, 1.0, runningSum / averageLength);
    }

    struct Entry
    {
        std::uint64_t index;
        double value;
    };

    std::vector<Entry> minRing;
    std::vector<double> averageRing;
    std::uint64_t head = 0;
    std::uint64_t count = 0;
    std::uint64_t averagePos = 0;
    std::uint64_t nextIndex = 0;
    double runningSum = 0.0;

private:
    static std::uint64_t wrap(std::uint64_t position, std::uint64_t size) noexcept
    {
        return position >= size ? position - size : position;
    }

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

    template <int Channels, bool Gliding>
    void run(float* const* channels, int numSamples, bool bypassed, const Setup& setup) noexcept;
};

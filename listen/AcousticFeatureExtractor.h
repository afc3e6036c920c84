#pragma once

#include "listen/AcousticFeatures.h"
#include "listen/ListenCapture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace ai
{

// 20 log10(x) for x above 0.000001, else -120 (also for 0, negatives and NaN).
float toDecibels(float x) noexcept;

// Spin lock over the capture state: 0 free, 1 held. The audio thread only ever
// calls tryLock; every other thread uses lock, which spins briefly and then
// yields between attempts. Meets BasicLockable, so std::lock_guard works.
class CaptureLock
{
public:
    // One compare-and-swap attempt; true when the lock was taken.
    bool tryLock() noexcept;

    // One attempt, up to 20 more back to back, then one after each thread yield
    // until it succeeds. Never for the audio thread.
    void lock() noexcept;

    void unlock() noexcept;

    bool isLocked() const noexcept { return state.load(std::memory_order_relaxed) != 0; }

private:
    std::atomic<std::int32_t> state{0};
};

// The capture front end of the listening assistant. The audio thread pushes
// every block; once a capture is armed it records mid and side into two rings
// allocated up front, from the first sample that carries signal, until the
// requested length is reached. A 33 ms timer then hands the excerpt to
// onCaptureComplete on the message thread. The audio thread never waits: a
// block that finds the capture busy is not captured.
//
// Memory: the two rings hold 2 x 5,760,000 floats, 46,080,000 bytes per instance.
class AcousticFeatureExtractor : public juce::Timer
{
public:
    // Allocates the rings and starts the timer.
    AcousticFeatureExtractor();
    ~AcousticFeatureExtractor() override;

    // Audio thread: stores the host tempo and metre, then captures from the
    // block's first two channels if a capture is running and the lock is free.
    void pushBlock(const juce::AudioBuffer<float>& block, double bpm, int timeSigNumerator,
                   int timeSigDenominator) noexcept;

    // Sets the sample rate (48000 when not finite or not positive) and resets.
    void prepare(double newSampleRate);

    // Ends any capture without delivering it and zeroes both rings.
    void reset();

    // Arms a capture of the given length (1 to 30 s; 5 s when not finite).
    void startCapture(double seconds);

    // Ends the capture, keeping what was written. Returns true when a completed
    // capture had not been delivered yet; it will not be delivered now.
    bool stopCapture();

    // Copies out what the current capture has written so far.
    ListenCapture takeCapture();

    // Ends the capture and hands over what was written: to onCaptureComplete
    // when set, else to the analysis.
    void finishCapture();

    // Ends the capture, measures it here and stores the result as lastFeatures,
    // then reports it to onFeaturesReady.
    void analyseCapture();

    // Delivers a capture that completed since the last tick.
    void timerCallback() override;

    // Fraction of the target written, 0 .. 1, while capturing; else 0.
    float getCaptureProgress() const noexcept;

    // Seconds written by the current capture (0 when the rate is not positive).
    double getCapturedSeconds() const noexcept;

    // Capacity of each ring; also the upper limit of every capture.
    static constexpr std::int64_t ringSamples = 5'760'000;
    static constexpr int timerIntervalMs = 33;
    static constexpr float startLevel = 0.001f;
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr double defaultCaptureSeconds = 5.0;
    static constexpr double minCaptureSeconds = 1.0;
    static constexpr double maxCaptureSeconds = 30.0;

    // Callbacks run on the message thread, never under the capture lock.
    std::function<void(ListenCapture)> onCaptureComplete;
    std::function<void(const AcousticFeatures&)> onFeaturesReady;

    juce::String hostTrackName; // under featuresMutex

    // Read without the lock by the editor. The flags and counters change only
    // under captureLock; the rate by atomic exchange in prepare.
    std::atomic<double> sampleRate{defaultSampleRate};
    std::atomic<bool> capturing{false};
    std::atomic<bool> waitingForSignal{false}; // armed, no sample at the start level yet
    std::atomic<std::int64_t> samplesWritten{0};
    std::atomic<std::int64_t> targetSamples{480'000};

    // Guards the flags, counters and rings; no callback runs under it.
    CaptureLock captureLock;

private:
    std::atomic<bool> captureComplete{false}; // reached its target, not delivered yet
    std::vector<float> midRing;
    std::vector<float> sideRing;

    // Stored by every block without the lock, hence relaxed atomics.
    std::atomic<float> hostBpm{120.0f};
    std::atomic<std::int32_t> hostTimeSigNumerator{4};
    std::atomic<std::int32_t> hostTimeSigDenominator{4};

public:
    AcousticFeatures lastFeatures; // under featuresMutex
    std::mutex featuresMutex;      // guards hostTrackName and lastFeatures; never on the audio thread

private:
    // Callers hold captureLock.
    void clearCaptureFlags() noexcept;
    ListenCapture copyCapture() const;

    // Hands a capture to onCaptureComplete, or measures it when none is set.
    void deliver(ListenCapture capture);
    void analyse(ListenCapture capture);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AcousticFeatureExtractor)
};

} // namespace ai

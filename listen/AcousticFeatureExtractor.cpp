/*
 * Records a stretch of the host's audio as mid and side and passes it on for measurement.
 * startCapture arms the state, pushBlock fills the rings and raises captureComplete at the target,
 * and the timer, finishCapture or analyseCapture copies the excerpt out. The copy is made under
 * the spin lock, while callbacks and feature extraction run after its release. A capture starts at
 * ring index 0 and ends by ringSamples, so the excerpt is a plain prefix of each ring.
 */
#include "listen/AcousticFeatureExtractor.h"

#include "listen/FeatureExtraction.h"
#include "platform/ThreadYield.h"

#include <algorithm>
#include <cmath>

namespace ai
{

float toDecibels(float x) noexcept
{
    // The floor equals 20 log10 of the threshold, so the curve has no jump there; 0.5 gives about
    // -6.02.
    return x > 0.000001f ? 20.0f * std::log10(x) : -120.0f;
}

bool CaptureLock::tryLock() noexcept
{
    std::int32_t expected = 0;
    // Acquire pairs with the release in unlock, so a new holder sees everything the last one
    // wrote; that is why accesses under the lock can be relaxed. The strong form matters because a
    // spurious failure would cost pushBlock a whole block.
    return state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

// Not re-entrant: a thread that already holds the lock would spin here for ever.
void CaptureLock::lock() noexcept
{
    // Holds are short (one block on the audio thread), so a brief spin usually
    // wins; after that, let the holder's thread run.
    constexpr int backToBackAttempts = 20;

    if (tryLock())
        return;

    for (int i = 0; i < backToBackAttempts; ++i)
        if (tryLock())
            return;

    do
        platform::yieldThread();
    while (!tryLock());
}

void CaptureLock::unlock() noexcept
{
    state.exchange(0, std::memory_order_release);
}

AcousticFeatureExtractor::AcousticFeatureExtractor()
    : midRing(static_cast<size_t>(ringSamples), 0.0f), sideRing(static_cast<size_t>(ringSamples), 0.0f)
{
    startTimer(timerIntervalMs);
}

AcousticFeatureExtractor::~AcousticFeatureExtractor()
{
    stopTimer();
    onCaptureComplete = nullptr;
    onFeaturesReady = nullptr;
}

void AcousticFeatureExtractor::pushBlock(const juce::AudioBuffer<float>& block, double bpm,
                                         int timeSigNumerator, int timeSigDenominator) noexcept
{
    // Stored ahead of every early return, so tempo and metre stay current even when the block is
    // not recorded.
    hostBpm.store(static_cast<float>(bpm), std::memory_order_relaxed);
    hostTimeSigNumerator.store(timeSigNumerator, std::memory_order_relaxed);
    hostTimeSigDenominator.store(timeSigDenominator, std::memory_order_relaxed);

    const int numSamples = block.getNumSamples();
    const int numChannels = block.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // One attempt only: a busy lock drops this block from the capture.
    if (!captureLock.tryLock())
        return;

    const auto written = samplesWritten.load(std::memory_order_relaxed);
    const auto remaining = targetSamples.load(std::memory_order_relaxed) - written;
    if (!capturing.load(std::memory_order_relaxed) || remaining <= 0)
    {
        captureLock.unlock();
        return;
    }

    const bool stereo = numChannels >= 2;
    const float* left = block.getReadPointer(0);
    const float* right = block.getReadPointer(stereo ? 1 : 0);

    int start = 0;
    if (waitingForSignal.load(std::memory_order_relaxed))
    {
        const auto carriesSignal = [](float x)
        {
            // 0.001 is -60 dB relative to full scale; a NaN or infinity must not start the
            // capture.
            return std::isfinite(x) && std::abs(x) >= startLevel;
        };

        // Either channel is enough to start. If sample 300 of 512 is the first to reach the level,
        // at most the last 212 are recorded.
        while (start < numSamples && !carriesSignal(left[start]) && !carriesSignal(right[start]))
            ++start;

        if (start == numSamples)
        {
            captureLock.unlock();
            return;
        }
        // Stays false until the next startCapture, so later quiet passages are recorded and count
        // towards the target.
        waitingForSignal.store(false, std::memory_order_relaxed);
    }

    // With 100 samples still wanted and 512 at hand, only 100 are taken, so the count ends exactly
    // on the target.
    const auto count = static_cast<int>(std::min<std::int64_t>(remaining, numSamples - start));
    const auto finiteOrZero = [](float x)
    {
        return std::isfinite(x) ? x : 0.0f;
    };
    auto position = written % ringSamples;

    for (int k = 0; k < count; ++k)
    {
        const auto p = static_cast<size_t>(position);
        const float l = finiteOrZero(left[start + k]);

        if (stereo)
        {
            const float r = finiteOrZero(right[start + k]);
            // Mid is (L + R) / 2 and side (L - R) / 2: 0.8 and 0.2 give 0.5 and 0.3, and mid plus
            // or minus side restores left and right. Halving first keeps the sum of two huge
            // samples from overflowing.
            const float halfLeft = 0.5f * l;
            const float halfRight = 0.5f * r;
            midRing[p] = halfRight + halfLeft;
            sideRing[p] = halfLeft - halfRight;
        }
        else
        {
            const float half = 0.5f * l;
            midRing[p] = half + half;
            sideRing[p] = 0.0f;
        }

        if (++position == ringSamples)
            position = 0;
    }

    const auto total = written + count;
    samplesWritten.store(total, std::memory_order_relaxed);
    if (total >= targetSamples.load(std::memory_order_relaxed))
    {
        // Samples, count and flags change within one hold of the lock, so whoever takes the
        // completed capture finds it whole.
        capturing.store(false, std::memory_order_relaxed);
        captureComplete.store(true, std::memory_order_relaxed);
    }

    captureLock.unlock();
}

void AcousticFeatureExtractor::prepare(double newSampleRate)
{
    const bool usable = std::isfinite(newSampleRate) && newSampleRate > 0.0;
    sampleRate.exchange(usable ? newSampleRate : defaultSampleRate);
    // The samples recorded so far and targetSamples both rest on the old rate, so the capture is
    // dropped.
    reset();
}

void AcousticFeatureExtractor::reset()
{
    const std::lock_guard lock(captureLock);
    clearCaptureFlags();
    samplesWritten.store(0);
    std::fill(midRing.begin(), midRing.end(), 0.0f);
    std::fill(sideRing.begin(), sideRing.end(), 0.0f);
}

void AcousticFeatureExtractor::startCapture(double seconds)
{
    const std::lock_guard lock(captureLock);
    // Left set, the flag of an undelivered earlier capture would make the next tick hand over the
    // new one, barely begun.
    captureComplete.store(false);

    // Must precede the clamp, which would let a NaN through to the sample count.
    if (!std::isfinite(seconds))
        seconds = defaultCaptureSeconds;
    seconds = std::clamp(seconds, minCaptureSeconds, maxCaptureSeconds);

    // Limited in double before truncation, so that no rate can overflow the
    // conversion; at least one sample, so that even an absurdly low rate
    // still lets the capture complete.
    const auto wanted = std::min(static_cast<double>(ringSamples), sampleRate.load() * seconds);
    // 5 s at 48000 Hz is 240,000 samples. 30 s at 192000 Hz just fills a ring, so higher rates get
    // less than 30 s.
    targetSamples.exchange(std::max<std::int64_t>(1, static_cast<std::int64_t>(wanted)));

    // The rings need no clearing, because copyCapture reads only as many samples as this count
    // says.
    samplesWritten.store(0);
    waitingForSignal.store(true);
    capturing.store(true);
}

bool AcousticFeatureExtractor::stopCapture()
{
    const std::lock_guard lock(captureLock);
    capturing.store(false);
    waitingForSignal.store(false);
    return captureComplete.exchange(false);
}

ListenCapture AcousticFeatureExtractor::takeCapture()
{
    // The flags are left alone, so a running capture goes on and the timer still delivers it.
    const std::lock_guard lock(captureLock);
    return copyCapture();
}

void AcousticFeatureExtractor::finishCapture()
{
    ListenCapture capture;
    {
        const std::lock_guard lock(captureLock);
        // Cleared in the same hold as the copy, so the timer cannot deliver this capture again. If
        // nothing was written, the receiver still gets a capture, with empty mid and side.
        clearCaptureFlags();
        capture = copyCapture();
    }
    deliver(std::move(capture));
}

void AcousticFeatureExtractor::analyseCapture()
{
    ListenCapture capture;
    {
        const std::lock_guard lock(captureLock);
        clearCaptureFlags();
        capture = copyCapture();
    }
    // Bypasses onCaptureComplete even when it is set; the measurement runs on the calling thread.
    analyse(std::move(capture));
}

void AcousticFeatureExtractor::timerCallback()
{
    // Every instance ticks all the time; most ticks have nothing to hand over
    // and leave the lock to the audio thread.
    if (!captureComplete.load())
        return;

    // The flag and the samples are taken in one hold of the lock, so that a
    // reset in between cannot hand over an emptied capture.
    ListenCapture capture;
    {
        const std::lock_guard lock(captureLock);
        // The check above ran without the lock, so the flag may have been cleared since; the
        // exchange lets one taker have the capture.
        if (!captureComplete.exchange(false))
            return;
        capture = copyCapture();
    }
    deliver(std::move(capture));
}

float AcousticFeatureExtractor::getCaptureProgress() const noexcept
{
    // Progress drops back to 0 once the target is reached, as pushBlock clears capturing then.
    if (!capturing.load())
        return 0.0f;

    const auto target = targetSamples.load();
    if (target <= 0)
        return 0.0f;

    return std::clamp(static_cast<float>(samplesWritten.load()) / static_cast<float>(target), 0.0f, 1.0f);
}

double AcousticFeatureExtractor::getCapturedSeconds() const noexcept
{
    const auto rate = sampleRate.load();
    // Keeps its value after the capture ends, until reset or startCapture zeroes the count.
    return rate > 0.0 ? static_cast<double>(samplesWritten.load()) / rate : 0.0;
}

void AcousticFeatureExtractor::clearCaptureFlags() noexcept
{
    captureComplete.store(false);
    capturing.store(false);
    waitingForSignal.store(false);
}

ListenCapture AcousticFeatureExtractor::copyCapture() const
{
    const auto n = static_cast<size_t>(std::clamp<std::int64_t>(samplesWritten.load(), 0, ringSamples));

    ListenCapture capture;
    capture.mid.assign(midRing.begin(), midRing.begin() + static_cast<std::ptrdiff_t>(n));
    capture.side.assign(sideRing.begin(), sideRing.begin() + static_cast<std::ptrdiff_t>(n));
    capture.sampleRate = sampleRate.load();
    // Tempo and metre come from the latest block pushed, recorded or not, rather than from the
    // start of the capture.
    capture.bpm = static_cast<double>(hostBpm.load(std::memory_order_relaxed));
    capture.timeSigNumerator = hostTimeSigNumerator.load(std::memory_order_relaxed);
    capture.timeSigDenominator = hostTimeSigDenominator.load(std::memory_order_relaxed);
    return capture;
}

void AcousticFeatureExtractor::deliver(ListenCapture capture)
{
    // A copy, so that the receiver may replace or clear the callback while it runs.
    if (auto callback = onCaptureComplete)
        callback(std::move(capture));
    else
        analyse(std::move(capture));
}

void AcousticFeatureExtractor::analyse(ListenCapture capture)
{
    const auto features = extractFeatures(capture, true);
    capture = {}; // up to 46 MB; not needed past the measurement
    {
        // Released before the callback runs, so the receiver can lock featuresMutex itself;
        // std::mutex is not recursive.
        const std::lock_guard lock(featuresMutex);
        lastFeatures = features;
    }

    if (auto callback = onFeaturesReady)
        callback(features);
}

} // namespace ai

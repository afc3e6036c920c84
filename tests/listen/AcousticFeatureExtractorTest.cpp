/*
 * Drives the listening capture through its whole life, checking the extractor's public state after
 * each step. A capture is armed with startCapture, begins at the first loud enough sample that
 * pushBlock sees, and fills mid and side until its target length. It is then handed over by the
 * timer or by finishCapture, while takeCapture reads the samples without consuming them. Timer
 * ticks arrive only while messages are pumped, so a completed capture stays undelivered until a
 * test pumps, and many tests work inside that gap. The last group sends audio through a real
 * EngineBank instead of calling the extractor directly.
 */
#include "listen/AcousticFeatureExtractor.h"

#include "core/EngineBank.h"
#include "listen/FeatureExtraction.h"
#include "support/unit/AllocationCounter.h"
#include "support/unit/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// A block whose every sample of channel c is values[c].
juce::AudioBuffer<float> constantBlock(std::vector<float> values, int samples = 512)
{
    juce::AudioBuffer<float> block(static_cast<int>(values.size()), samples);
    for (int c = 0; c < block.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(block.getWritePointer(c), values[static_cast<size_t>(c)], samples);
    return block;
}

// Distinct, loud samples: left rises, right falls, so mid and side identify the position.
float leftAt(std::int64_t i)
{
    // Repeats every 1000 samples while the right channel repeats every 700, so the pair recurs
    // only after 7000 samples and a smaller slip in position shows up. Sample 250 gives 0.1 +
    // 0.125 = 0.225. The lowest value, 0.1, is far above the start level of 0.001, so a ramp
    // starts a capture at its very first sample.
    return 0.1f + 0.5f * static_cast<float>(i % 1000) / 1000.0f;
}
float rightAt(std::int64_t i)
{
    return -0.2f - 0.3f * static_cast<float>(i % 700) / 700.0f;
}

// The argument first is an absolute position, so blocks join without a seam as long as the caller
// advances it by the size of each block.
juce::AudioBuffer<float> rampBlock(std::int64_t first, int samples)
{
    juce::AudioBuffer<float> block(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        block.setSample(0, i, leftAt(first + i));
        block.setSample(1, i, rightAt(first + i));
    }
    return block;
}

// Compares exactly, not within a tolerance, because the halves are formed and added with the same
// float operations the capture is expected to use. Sample 0 has left 0.1 and right -0.2, giving
// mid -0.05 and side 0.15. An ASSERT here leaves only this helper, so the calling test carries on
// after a failure.
void expectRampCapture(const ai::ListenCapture& capture, std::int64_t length)
{
    ASSERT_EQ(static_cast<std::int64_t>(capture.mid.size()), length);
    // Both sizes are checked before the loop so that a short capture fails here instead of being
    // indexed past its end.
    ASSERT_EQ(capture.side.size(), capture.mid.size());
    for (std::int64_t i = 0; i < length; ++i)
    {
        const auto halfLeft = 0.5f * leftAt(i);
        const auto halfRight = 0.5f * rightAt(i);
        const auto k = static_cast<size_t>(i);
        ASSERT_EQ(capture.mid[k], halfRight + halfLeft) << "at " << i;
        ASSERT_EQ(capture.side[k], halfLeft - halfRight) << "at " << i;
    }
}

class CaptureTest : public testing::Test
{
protected:
    void push(const juce::AudioBuffer<float>& block, double bpm = 120.0, int num = 4, int den = 4)
    {
        extractor.pushBlock(block, bpm, num, den);
    }

    // Arms a capture and starts it with one loud block of the given length.
    void startRunning(int samples = 512, double seconds = 5.0)
    {
        // The level 0.5 starts the capture at sample 0, so samplesWritten equals the block length
        // unless the target is shorter. With 48000 samples and 1.0 second at the default rate,
        // this one block also completes the capture.
        extractor.startCapture(seconds);
        push(constantBlock({0.5f, 0.5f}, samples));
    }

    // A new extractor is built for each test, so nothing carries over between tests. Its timer is
    // already running from construction.
    ai::AcousticFeatureExtractor extractor;
};
} // namespace

TEST(ToDecibels, TwentyLogTenAboveTheFloorElseMinus120)
{
    EXPECT_FLOAT_EQ(ai::toDecibels(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ai::toDecibels(0.1f), -20.0f);
    EXPECT_FLOAT_EQ(ai::toDecibels(2.0f), 20.0f * std::log10(2.0f));
    // 20 * log10(0.000002) is about -113.98, just above the floor. At 0.000001 the formula itself
    // reaches -120, so the curve meets the floor without a jump.
    EXPECT_NEAR(ai::toDecibels(0.000002f), -113.9794f, 0.001f);
    EXPECT_EQ(ai::toDecibels(0.000001f), -120.0f);
    EXPECT_EQ(ai::toDecibels(0.0f), -120.0f);
    // A logarithm has no usable result for negative input or NaN, so both must land on the floor
    // value and not spread NaN into later sums.
    EXPECT_EQ(ai::toDecibels(-0.5f), -120.0f);
    EXPECT_EQ(ai::toDecibels(notANumber), -120.0f);
}

TEST(CaptureLock, TryLockFailsWhileHeld)
{
    ai::CaptureLock lock;
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.isLocked());
    // The second attempt comes from the thread that already holds the lock, so the lock is not
    // reentrant: code holding it must not take it again.
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(CaptureLock, LockWaitsUntilAnotherThreadReleases)
{
    ai::CaptureLock lock;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};

    std::thread holder(
        [&]
        {
            lock.lock();
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Set before the unlock, so a waiter that gets the lock and still reads false must
            // have entered while it was held. The sleep above keeps the lock held long enough for
            // the main thread to reach its own lock call.
            released = true;
            lock.unlock();
        });

    // Without this wait the main thread could take the lock first, and the test would not exercise
    // waiting at all.
    while (!holding)
        std::this_thread::yield();

    lock.lock();
    EXPECT_TRUE(released);
    lock.unlock();
    holder.join();
}

TEST_F(CaptureTest, ConstructedIdleWithDefaults)
{
    EXPECT_EQ(extractor.sampleRate.load(), 48000.0);
    EXPECT_FALSE(extractor.capturing);
    EXPECT_FALSE(extractor.waitingForSignal);
    EXPECT_EQ(extractor.samplesWritten.load(), 0);
    // The default target is ten seconds at 48000 Hz, although nothing is armed yet.
    EXPECT_EQ(extractor.targetSamples.load(), 480000);
    EXPECT_TRUE(extractor.isTimerRunning());
    EXPECT_EQ(extractor.getTimerInterval(), 33);
}

TEST_F(CaptureTest, IdleBlocksStoreOnlyTempoAndMetre)
{
    push(constantBlock({0.5f, 0.5f}), 93.5, 7, 8);

    EXPECT_EQ(extractor.samplesWritten.load(), 0);
    // Taking a capture while idle is allowed: it returns no samples but still carries the latest
    // tempo, metre and rate.
    const auto capture = extractor.takeCapture();
    EXPECT_TRUE(capture.mid.empty());
    EXPECT_TRUE(capture.side.empty());
    EXPECT_EQ(capture.sampleRate, 48000.0);
    EXPECT_EQ(capture.bpm, 93.5);
    EXPECT_EQ(capture.timeSigNumerator, 7);
    EXPECT_EQ(capture.timeSigDenominator, 8);
}

TEST_F(CaptureTest, MidAndSideOfTheFirstTwoChannels)
{
    struct Case
    {
        std::vector<float> channels;
        float mid;
        float side;
    };
    // A mono block feeds both sides, so 0.4 gives mid 0.4 and side 0. A third channel has no
    // effect. A non-finite sample counts as zero: NaN on the left with 0.4 on the right gives mid
    // 0.2 and side -0.2. The pair 0.5 and -0.5 cancels in mid yet still starts the capture, so the
    // start level is judged on the channels and not on mid.
    const Case cases[] = {
        {{0.4f, 0.2f}, 0.5f * 0.2f + 0.5f * 0.4f, 0.5f * 0.4f - 0.5f * 0.2f},
        {{0.4f}, 0.4f, 0.0f},
        {{-0.3f}, -0.3f, 0.0f},
        {{0.4f, 0.2f, 0.9f}, 0.5f * 0.2f + 0.5f * 0.4f, 0.5f * 0.4f - 0.5f * 0.2f},
        {{0.5f, -0.5f}, 0.0f, 0.5f},
        {{0.4f, infinity}, 0.2f, 0.2f},
        {{notANumber, 0.4f}, 0.2f, -0.2f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "channels " << c.channels.size() << ", first " << c.channels[0]);
        // Each pass arms again while the previous capture is still running, since 64 samples are
        // far short of five seconds. Arming must therefore discard the old samples, or the size
        // check below would see 128.
        extractor.startCapture(5.0);
        push(constantBlock(c.channels, 64));

        const auto capture = extractor.takeCapture();
        ASSERT_EQ(capture.mid.size(), 64u);
        ASSERT_EQ(capture.side.size(), 64u);
        EXPECT_FLOAT_EQ(capture.mid[0], c.mid);
        EXPECT_FLOAT_EQ(capture.side[0], c.side);
        EXPECT_FLOAT_EQ(capture.mid[63], c.mid);
        EXPECT_FLOAT_EQ(capture.side[63], c.side);
    }
}

TEST_F(CaptureTest, StartsAtTheFirstSampleThatReachesTheStartLevel)
{
    // The largest float under 0.001, used to show that the comparison includes the level itself
    // but nothing beneath it.
    const float justBelow = std::nextafter(0.001f, 0.0f);
    struct Case
    {
        const char* name;
        int channels;
        int channel;       // where the marker sample goes
        int index;         // its position, -1 for none
        float marker;      // the marker value
        float background;  // every other sample
        int expectedStart; // -1: capture keeps waiting
    };
    // The start is found per sample and on either channel, by absolute value. A marker at 300 in a
    // block of 512 leaves 212 samples written, because the quieter samples before it are dropped.
    // Infinity and NaN must not count as loud, although infinity is greater than any level.
    const Case cases[] = {
        {"left at 300", 2, 0, 300, 0.2f, 0.0005f, 300},
        {"right at 300", 2, 1, 300, -0.2f, 0.0f, 300},
        {"mono at 300", 1, 0, 300, 0.2f, 0.0f, 300},
        {"exactly the level", 2, 0, 0, 0.001f, 0.0f, 0},
        {"negative exactly the level", 2, 1, 7, -0.001f, 0.0f, 7},
        {"just below the level", 2, 0, 100, justBelow, justBelow, -1},
        {"silence", 2, 0, -1, 0.0f, 0.0f, -1},
        {"infinity never starts", 2, 0, 10, infinity, 0.0f, -1},
        {"NaN never starts", 2, 1, 10, notANumber, 0.0f, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        extractor.startCapture(5.0);

        juce::AudioBuffer<float> block(c.channels, 512);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill(block.getWritePointer(ch), c.background, 512);
        if (c.index >= 0)
            block.setSample(c.channel, c.index, c.marker);
        push(block);

        if (c.expectedStart < 0)
        {
            // A block that never reaches the level leaves the capture armed: capturing and
            // waitingForSignal are both true while nothing is written.
            EXPECT_EQ(extractor.samplesWritten.load(), 0);
            EXPECT_TRUE(extractor.waitingForSignal);
            EXPECT_TRUE(extractor.capturing);
            continue;
        }

        EXPECT_FALSE(extractor.waitingForSignal);
        EXPECT_EQ(extractor.samplesWritten.load(), 512 - c.expectedStart);
        const auto capture = extractor.takeCapture();
        const float l = block.getSample(0, c.expectedStart);
        const float r = block.getSample(c.channels > 1 ? 1 : 0, c.expectedStart);
        // The first stored sample must be the marker itself, which rules out a start one sample
        // early or late. With one channel, mid is that sample unchanged.
        EXPECT_FLOAT_EQ(capture.mid[0], c.channels > 1 ? 0.5f * r + 0.5f * l : l);
    }
}

TEST_F(CaptureTest, OnceStartedEveryBlockIsWrittenAndNonFiniteSamplesBecomeZero)
{
    extractor.startCapture(5.0);
    // This silent block arrives while the capture is waiting, so its 512 samples do not count
    // towards the length checked below.
    push(constantBlock({0.0f, 0.0f}));
    push(constantBlock({0.3f, 0.3f}, 100));
    // The start level matters only for the beginning. Silence after the start is kept, so pauses
    // in the music do not shorten the capture or shift what follows.
    push(constantBlock({0.0f, 0.0f}, 200));
    auto odd = constantBlock({0.0005f, 0.0005f}, 50);
    odd.setSample(0, 10, notANumber);
    odd.setSample(1, 10, infinity);
    push(odd);

    const auto capture = extractor.takeCapture();
    // 100 loud, 200 silent and 50 quiet samples make 350. The damaged sample sits at 100 + 200 +
    // 10 = 310.
    ASSERT_EQ(capture.mid.size(), 350u);
    EXPECT_FLOAT_EQ(capture.mid[99], 0.3f);
    EXPECT_EQ(capture.mid[100], 0.0f);
    EXPECT_FLOAT_EQ(capture.mid[300], 0.0005f);
    EXPECT_EQ(capture.mid[310], 0.0f);
    EXPECT_EQ(capture.side[310], 0.0f);
}

TEST_F(CaptureTest, CaptureLengthFromRateAndSeconds)
{
    struct Case
    {
        double rate;
        double seconds;
        std::int64_t target;
    };
    // Seconds are limited to 1 through 30, and a non-finite value becomes 5, even minus infinity,
    // so that check has to come before the limits. The sample count is then held between 1 and
    // 5760000, which is 30 s at 192000 Hz. For example, 0.2 s becomes 1 s or 48000 samples, and
    // 0.5 Hz for 1 s is raised to 1 sample. The rate 1e300 must be capped before conversion, as
    // the product does not fit an integer.
    const Case cases[] = {
        {48000.0, 5.0, 240000},
        {44100.0, 5.0, 220500},
        {192000.0, 5.0, 960000},
        {48000.0, std::nan(""), 240000},
        {48000.0, std::numeric_limits<double>::infinity(), 240000},
        {48000.0, -std::numeric_limits<double>::infinity(), 240000},
        {48000.0, 0.2, 48000},
        {48000.0, -3.0, 48000},
        {48000.0, 100.0, 1440000},
        {192000.0, 30.0, 5760000},
        {44100.0, 1.5, 66150},
        {2000000.0, 5.0, 5760000},
        {1.0e300, 5.0, 5760000},
        {0.5, 1.0, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s");
        extractor.prepare(c.rate);
        startRunning(64); // leave something behind that the new capture must discard
        extractor.startCapture(c.seconds);
        EXPECT_EQ(extractor.targetSamples.load(), c.target);
        EXPECT_EQ(extractor.samplesWritten.load(), 0);
        EXPECT_TRUE(extractor.capturing);
        EXPECT_TRUE(extractor.waitingForSignal);
    }
}

TEST_F(CaptureTest, AnAbsurdlyLowRateStillCompletes)
{
    extractor.prepare(0.5);
    extractor.startCapture(1.0);
    // The target is a single sample, so 15 of these 16 are left out. A target of zero would leave
    // nothing to write.
    push(constantBlock({0.5f, 0.5f}, 16));

    EXPECT_FALSE(extractor.capturing);
    EXPECT_EQ(extractor.samplesWritten.load(), 1);
    // True means a completed capture was still waiting to be delivered and has now been claimed by
    // this call.
    EXPECT_TRUE(extractor.stopCapture());
}

TEST_F(CaptureTest, TargetCompletesExactlyHoweverTheBlocksAreCut)
{
    extractor.startCapture(5.0);
    // One round of these sizes is 8773 samples, and 27 rounds give 236871. The next three blocks
    // add 550, so the following block of 4096 contributes only its first 2579 samples. The target
    // thus falls inside a block, where an overrun would show.
    const int sizes[] = {1, 37, 512, 4096, 999, 128, 3000};
    std::int64_t pushed = 0;
    for (int b = 0; extractor.capturing; ++b)
    {
        const int size = sizes[b % 7];
        push(rampBlock(pushed, size));
        pushed += size;
        // Ends the loop if the capture never completes.
        ASSERT_LT(pushed, 300000);
    }

    EXPECT_GT(pushed, 240000);
    EXPECT_EQ(extractor.samplesWritten.load(), 240000);
    // Once the target is met, further audio must neither extend the capture nor overwrite it.
    push(rampBlock(pushed, 512));
    EXPECT_EQ(extractor.samplesWritten.load(), 240000);
    expectRampCapture(extractor.takeCapture(), 240000);
}

TEST_F(CaptureTest, TimerDeliversACompletedCaptureOnceOnTheMessageThread)
{
    int deliveries = 0;
    bool onMessageThread = false;
    ai::ListenCapture delivered;
    extractor.onCaptureComplete = [&](ai::ListenCapture capture)
    {
        ++deliveries;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        delivered = std::move(capture);
    };

    extractor.prepare(44100.0);
    extractor.startCapture(1.0);
    // Pushes 87 blocks, 44544 samples in all. The last begins at 44032, so only 68 of its samples
    // belong to the capture.
    for (std::int64_t first = 0; first < 44100; first += 512)
        push(rampBlock(first, 512), 140.0, 3, 4);

    EXPECT_FALSE(extractor.capturing);
    // The audio side only marks the capture as complete. The callback must not run from pushBlock,
    // and no messages have been pumped yet.
    EXPECT_EQ(deliveries, 0);

    // Long enough for several ticks of 33 ms, so a repeated delivery would already be counted
    // here.
    pumpMessages(150);

    ASSERT_EQ(deliveries, 1);
    EXPECT_TRUE(onMessageThread);
    expectRampCapture(delivered, 44100);
    EXPECT_EQ(delivered.sampleRate, 44100.0);
    EXPECT_EQ(delivered.bpm, 140.0);
    EXPECT_EQ(delivered.timeSigNumerator, 3);
    EXPECT_EQ(delivered.timeSigDenominator, 4);

    pumpMessages(100);
    EXPECT_EQ(deliveries, 1);
    // Delivery used up the completed capture, so there is nothing left for stopCapture to claim.
    EXPECT_FALSE(extractor.stopCapture());
}

// Every instance ticks every 33 ms; a tick with nothing to hand over must not
// contend with the audio thread for the lock (nor wait for whoever holds it).
TEST_F(CaptureTest, TickWithNothingCompleteLeavesTheLockAlone)
{
    int deliveries = 0;
    extractor.onCaptureComplete = [&](ai::ListenCapture) { ++deliveries; };
    extractor.prepare(48000.0);
    extractor.startCapture(1.0);
    push(rampBlock(0, 512));

    extractor.captureLock.lock();
    // The tick runs on another thread because this one holds the lock. If the tick needed the
    // lock, the wait below would time out and the test would fail rather than hang.
    auto tick = std::async(std::launch::async, [&] { extractor.timerCallback(); });
    const bool returnedWhileHeld = tick.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Unlocked before tick.get(), so that even a tick that was waiting can finish and the test can
    // end.
    extractor.captureLock.unlock();
    tick.get();

    EXPECT_TRUE(returnedWhileHeld) << "the tick waited for the capture lock";
    EXPECT_EQ(deliveries, 0);
    EXPECT_TRUE(extractor.capturing);

    // Once complete, the tick takes the lock and hands the capture over.
    for (std::int64_t first = 512; first < 48000; first += 512)
        push(rampBlock(first, 512));
    // Called directly instead of through the message loop, so the delivery has happened by the
    // time it returns.
    extractor.timerCallback();
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(extractor.captureLock.isLocked());
}

TEST_F(CaptureTest, CompletedCaptureWithoutCallbackIsAnalysed)
{
    int reports = 0;
    ai::AcousticFeatures reported;
    extractor.onFeaturesReady = [&](const ai::AcousticFeatures& features)
    {
        ++reports;
        reported = features;
    };
    // A leftover value that the new analysis must replace; without it, features that were never
    // stored could go unnoticed more easily.
    extractor.lastFeatures.label = "stale";

    extractor.startCapture(1.0);
    for (std::int64_t first = 0; first < 48000; first += 4800)
        push(rampBlock(first, 4800));
    // Computed before the messages are pumped. Reading the capture here does not claim it, so the
    // tick still finds it and analyses the same samples.
    const auto expected = ai::extractFeatures(extractor.takeCapture(), true);

    pumpMessages(150);

    ASSERT_EQ(reports, 1);
    EXPECT_EQ(reported, expected);
    // lastFeatures is read under featuresMutex, the mutex that goes with it.
    const std::lock_guard lock(extractor.featuresMutex);
    EXPECT_EQ(extractor.lastFeatures, expected);
}

TEST_F(CaptureTest, StopCaptureKeepsWhatWasWritten)
{
    startRunning(300);
    // False because the capture was cut short: there was no completed capture to claim. The 300
    // samples remain readable all the same.
    EXPECT_FALSE(extractor.stopCapture());

    EXPECT_FALSE(extractor.capturing);
    EXPECT_FALSE(extractor.waitingForSignal);
    EXPECT_EQ(extractor.samplesWritten.load(), 300);
    push(constantBlock({0.5f, 0.5f}));
    EXPECT_EQ(extractor.samplesWritten.load(), 300);
    EXPECT_EQ(extractor.takeCapture().mid.size(), 300u);
}

TEST_F(CaptureTest, StopCaptureWhileArmedEndsTheWait)
{
    extractor.startCapture(5.0);
    EXPECT_FALSE(extractor.stopCapture());
    EXPECT_FALSE(extractor.waitingForSignal);
    // Loud enough to start an armed capture, so a count of zero shows that stopping also cancelled
    // the wait.
    push(constantBlock({0.5f, 0.5f}));
    EXPECT_EQ(extractor.samplesWritten.load(), 0);
}

TEST_F(CaptureTest, StopCaptureClaimsAnUndeliveredCapture)
{
    int deliveries = 0;
    extractor.onCaptureComplete = [&](ai::ListenCapture)
    {
        ++deliveries;
    };
    startRunning(48000, 1.0);
    ASSERT_FALSE(extractor.capturing);

    // Claiming the capture takes it away from the timer, so the ticks that follow deliver nothing,
    // while the samples can still be fetched with takeCapture.
    EXPECT_TRUE(extractor.stopCapture());
    pumpMessages(100);
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(extractor.takeCapture().mid.size(), 48000u);
}

TEST_F(CaptureTest, FinishCaptureHandsOverWhatWasWritten)
{
    int deliveries = 0;
    ai::ListenCapture delivered;
    extractor.onCaptureComplete = [&](ai::ListenCapture capture)
    {
        ++deliveries;
        delivered = std::move(capture);
    };

    extractor.startCapture(5.0);
    push(rampBlock(0, 1000), 100.0, 6, 8);
    // Hands over at once, inside the call, which is why the delivery is checked before any
    // messages are pumped.
    extractor.finishCapture();

    ASSERT_EQ(deliveries, 1);
    expectRampCapture(delivered, 1000);
    EXPECT_EQ(delivered.bpm, 100.0);
    EXPECT_EQ(delivered.timeSigNumerator, 6);
    EXPECT_FALSE(extractor.capturing);
    EXPECT_FALSE(extractor.waitingForSignal);

    pumpMessages(100);
    EXPECT_EQ(deliveries, 1);
}

TEST_F(CaptureTest, FinishOfACompletedCaptureDeliversItOnlyOnce)
{
    int deliveries = 0;
    extractor.onCaptureComplete = [&](ai::ListenCapture)
    {
        ++deliveries;
    };
    startRunning(48000, 1.0);

    // The completed capture can be delivered both by this call and by the next tick. Whichever
    // comes first has to consume it, or the callback would run twice.
    extractor.finishCapture();
    pumpMessages(100);
    EXPECT_EQ(deliveries, 1);
}

TEST_F(CaptureTest, FinishCaptureWithoutCallbackAnalyses)
{
    int reports = 0;
    extractor.onFeaturesReady = [&](const ai::AcousticFeatures&)
    {
        ++reports;
    };
    extractor.lastFeatures.hint = "stale";

    startRunning(2000);
    // Taken while the capture is still running, which is valid here because no further block is
    // pushed before finishCapture.
    const auto expected = ai::extractFeatures(extractor.takeCapture(), true);
    extractor.finishCapture();

    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(extractor.capturing);
    const std::lock_guard lock(extractor.featuresMutex);
    EXPECT_EQ(extractor.lastFeatures, expected);
}

TEST_F(CaptureTest, AnalyseCaptureStopsAndStoresTheFeatures)
{
    int reports = 0;
    extractor.onFeaturesReady = [&](const ai::AcousticFeatures&)
    {
        ++reports;
    };
    extractor.lastFeatures.classCode = 99;

    startRunning(2000);
    const auto expected = ai::extractFeatures(extractor.takeCapture(), true);
    // Stops the running capture and analyses the 2000 samples so far, without needing the target
    // to be reached. The report arrives within the call.
    extractor.analyseCapture();

    EXPECT_FALSE(extractor.capturing);
    EXPECT_EQ(extractor.samplesWritten.load(), 2000);
    EXPECT_EQ(reports, 1);
    const std::lock_guard lock(extractor.featuresMutex);
    EXPECT_EQ(extractor.lastFeatures, expected);
}

TEST_F(CaptureTest, ACallbackMayClearItselfWhileItRuns)
{
    int deliveries = 0;
    extractor.onCaptureComplete = [&](ai::ListenCapture capture)
    {
        // This drops the stored callable while it is running, and the lines after it still use the
        // lambda's captures. The extractor must therefore run a callable that outlives the
        // assignment, such as a local copy.
        extractor.onCaptureComplete = nullptr;
        ++deliveries;
        EXPECT_EQ(capture.mid.size(), 512u);
    };
    startRunning(512);
    extractor.finishCapture();
    EXPECT_EQ(deliveries, 1);
    // The extractor must not put the old callback back after the call, as that would undo the
    // clearing.
    EXPECT_FALSE(extractor.onCaptureComplete);
}

namespace
{
enum class Restart
{
    reset,
    prepare
};

// Runs each test below once with reset and once with prepare, since both must end a capture in the
// same way. The prepare variant also changes the rate to 96000.
class RestartDuringCapture : public CaptureTest, public testing::WithParamInterface<Restart>
{
protected:
    void restart()
    {
        if (GetParam() == Restart::reset)
            extractor.reset();
        else
            extractor.prepare(96000.0);
    }
};
} // namespace

TEST_P(RestartDuringCapture, EndsARunningCaptureAndZeroesTheRings)
{
    int deliveries = 0;
    extractor.onCaptureComplete = [&](ai::ListenCapture)
    {
        ++deliveries;
    };
    startRunning(4096);
    restart();

    EXPECT_FALSE(extractor.capturing);
    EXPECT_FALSE(extractor.waitingForSignal);
    EXPECT_EQ(extractor.samplesWritten.load(), 0);
    EXPECT_EQ(extractor.getCaptureProgress(), 0.0f);
    EXPECT_EQ(extractor.getCapturedSeconds(), 0.0);
    // Shows that a restart leaves the extractor idle and not armed: a loud block writes nothing
    // until startCapture is called again.
    push(constantBlock({0.5f, 0.5f}));
    EXPECT_EQ(extractor.samplesWritten.load(), 0);

    // Look past the emptied capture into the rings themselves.
    extractor.samplesWritten = 4096;
    // takeCapture goes by samplesWritten, so the count forced above exposes the first 4096 stored
    // samples. Before the restart they held mid 0.5, so zeros here prove they were cleared and not
    // merely hidden.
    const auto capture = extractor.takeCapture();
    for (size_t i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(capture.mid[i], 0.0f) << i;
        ASSERT_EQ(capture.side[i], 0.0f) << i;
    }

    pumpMessages(100);
    EXPECT_EQ(deliveries, 0);
}

TEST_P(RestartDuringCapture, DropsACompletedUndeliveredCapture)
{
    int deliveries = 0;
    extractor.onCaptureComplete = [&](ai::ListenCapture)
    {
        ++deliveries;
    };
    startRunning(48000, 1.0);
    ASSERT_FALSE(extractor.capturing);

    // The capture is complete but no tick has run yet. The restart must cancel that pending
    // delivery too, or samples from before it would be handed over later.
    restart();
    pumpMessages(100);
    EXPECT_EQ(deliveries, 0);
    EXPECT_FALSE(extractor.stopCapture());
}

INSTANTIATE_TEST_SUITE_P(Capture, RestartDuringCapture, testing::Values(Restart::reset, Restart::prepare),
                         [](const auto& info) { return info.param == Restart::reset ? "Reset" : "Prepare"; });

TEST_F(CaptureTest, PrepareReplacesUnusableRatesWith48000)
{
    // Only zero, negative and non-finite rates are replaced. A tiny positive rate such as 0.5 is
    // kept, and the capture length still comes out as at least one sample.
    const struct
    {
        double rate;
        double stored;
    } cases[] = {
        {44100.0, 44100.0},
        {192000.0, 192000.0},
        {0.5, 0.5},
        {0.0, 48000.0},
        {-44100.0, 48000.0},
        {std::nan(""), 48000.0},
        {std::numeric_limits<double>::infinity(), 48000.0},
        {-std::numeric_limits<double>::infinity(), 48000.0},
    };

    for (const auto& c : cases)
    {
        extractor.prepare(c.rate);
        EXPECT_EQ(extractor.sampleRate.load(), c.stored) << c.rate;
        // Arming has to follow prepare, which ends any capture. The rate is then checked a second
        // time as it travels with the capture.
        extractor.startCapture(1.0);
        push(constantBlock({0.5f, 0.5f}, 8));
        EXPECT_EQ(extractor.takeCapture().sampleRate, c.stored) << c.rate;
    }
}

TEST_F(CaptureTest, ProgressAndSecondsFollowTheCapture)
{
    EXPECT_EQ(extractor.getCaptureProgress(), 0.0f);
    EXPECT_EQ(extractor.getCapturedSeconds(), 0.0);

    extractor.startCapture(1.0);
    push(constantBlock({0.0f, 0.0f}));
    EXPECT_EQ(extractor.getCaptureProgress(), 0.0f);

    // 12000 of 48000 samples is a quarter of the target and also 0.25 s. The silent block before
    // it added nothing, as progress counts written samples and not waiting time.
    push(constantBlock({0.5f, 0.5f}, 12000));
    EXPECT_FLOAT_EQ(extractor.getCaptureProgress(), 0.25f);
    EXPECT_DOUBLE_EQ(extractor.getCapturedSeconds(), 0.25);

    push(constantBlock({0.5f, 0.5f}, 36000));
    EXPECT_FALSE(extractor.capturing);
    // Progress falls back to zero once capturing ends, even on completion, while the captured
    // seconds keep their value. A caller cannot detect completion by waiting for progress to reach
    // 1.
    EXPECT_EQ(extractor.getCaptureProgress(), 0.0f);
    EXPECT_DOUBLE_EQ(extractor.getCapturedSeconds(), 1.0);

    // Forces a rate that prepare would refuse, to check that the division by it is avoided.
    extractor.sampleRate = 0.0;
    EXPECT_EQ(extractor.getCapturedSeconds(), 0.0);
}

TEST_F(CaptureTest, ProgressNeverExceedsOne)
{
    extractor.startCapture(1.0);
    push(constantBlock({0.5f, 0.5f}, 1000));
    // Sets the target below the 1000 samples already written. The raw ratio would be 2, so it has
    // to be limited to 1, and a target of zero has to give 0 instead of a division by zero.
    extractor.targetSamples = 500;
    EXPECT_EQ(extractor.getCaptureProgress(), 1.0f);
    extractor.targetSamples = 0;
    EXPECT_EQ(extractor.getCaptureProgress(), 0.0f);
}

TEST_F(CaptureTest, PushBlockNeverAllocates)
{
    // The buffers are built before the counter starts, because creating them allocates memory and
    // would be counted.
    const auto silent = constantBlock({0.0f, 0.0f});
    const auto loud = rampBlock(0, 4096);
    const auto mono = constantBlock({0.4f}, 4096);
    const auto wide = constantBlock({0.4f, 0.2f, 0.1f, 0.7f}, 4096);
    const juce::AudioBuffer<float> empty(2, 0);

    extractor.startCapture(1.0);
    const ScopedAllocationCounter allocations;
    push(empty);
    push(silent);               // armed, waiting
    // Eight blocks of 4096 make 32768 samples, still short of 48000, so the capture keeps running
    // through stereo, mono and four-channel input. The next loop needs 15232 more and completes in
    // its fourth block.
    for (int i = 0; i < 8; ++i) // running
        push(i % 3 == 0 ? loud : (i % 3 == 1 ? mono : wide));
    for (int i = 0; i < 8; ++i) // completing, then complete
        push(loud);
    push(loud); // idle
    EXPECT_EQ(allocations.count(), 0u);
    // Confirms that the completing path really ran while allocations were being counted.
    EXPECT_FALSE(extractor.capturing);
}

TEST_F(CaptureTest, BlocksThatMeetAHeldLockAreSkippedWithoutWaiting)
{
    extractor.startCapture(1.0);
    push(constantBlock({0.5f, 0.5f}, 100));
    ASSERT_EQ(extractor.samplesWritten.load(), 100);

    // Another thread holds the lock until the pushes are done, or for two
    // seconds at most, so a push that waited would find the lock free again
    // and capture its block.
    std::atomic<bool> holding{false};
    std::atomic<bool> pushesDone{false};
    std::thread holder(
        [&]
        {
            extractor.captureLock.lock();
            holding = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!pushesDone && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            extractor.captureLock.unlock();
        });

    while (!holding)
        std::this_thread::yield();

    const auto block = constantBlock({0.5f, 0.5f});
    // The count is copied out so that the counter's scope can close before the thread is joined
    // and the checks run.
    std::size_t allocationsWhileHeld = 0;
    {
        const ScopedAllocationCounter allocations;
        for (int i = 0; i < 20; ++i)
            push(block, 87.0, 5, 4);
        allocationsWhileHeld = allocations.count();
    }
    // Read before the holder is told to let go, so the value belongs to the time when the lock was
    // held.
    const auto writtenWhileHeld = extractor.samplesWritten.load();
    pushesDone = true;
    holder.join();

    EXPECT_EQ(writtenWhileHeld, 100);
    EXPECT_EQ(allocationsWhileHeld, 0u);
    const auto capture = extractor.takeCapture();
    // Tempo and metre are stored even for a block whose audio was skipped, so they do not depend
    // on getting the lock.
    EXPECT_EQ(capture.bpm, 87.0);
    EXPECT_EQ(capture.timeSigNumerator, 5);

    push(constantBlock({0.5f, 0.5f}));
    // 100 + 512 = 612: the 20 skipped blocks leave no gap in the count, and the capture goes on
    // with the next block that gets the lock.
    EXPECT_EQ(extractor.samplesWritten.load(), 612);
}

namespace
{
// A real engine bank, prepared like the processor prepares it.
class BankCapture : public testing::Test
{
protected:
    BankCapture() { bank.prepare({48000.0, 512, 2}); }

    // Returns a reference to the bank's own extractor, so arming it here affects the very object
    // that process feeds.
    ai::AcousticFeatureExtractor& capture() { return bank.featureExtractor; }

    EngineBank bank;
};
} // namespace

TEST_F(BankCapture, EveryBlockReachesTheCaptureAsItEntersTheBank)
{
    for (const bool bypassed : {false, true})
    {
        SCOPED_TRACE(bypassed ? "bypassed" : "active");
        bank.setBypassed(bypassed);
        capture().startCapture(5.0);

        // The sizes vary on purpose, and 1500 is larger than the 512 passed to prepare. Twelve
        // blocks make three rounds of 2083, or 6249 samples, which must arrive without loss.
        const int sizes[] = {512, 64, 1500, 7};
        std::int64_t first = 0;
        for (int b = 0; b < 12; ++b)
        {
            // A new block is built each time because process takes it non-const and may change it.
            // The capture is compared with the input ramp, so it has to be fed before any
            // processing alters the samples, bypassed or not.
            auto block = rampBlock(first, sizes[b % 4]);
            bank.process(block, 128.0, 5, 8);
            first += sizes[b % 4];
        }

        const auto captured = capture().takeCapture();
        expectRampCapture(captured, first);
        EXPECT_EQ(captured.bpm, 128.0);
        EXPECT_EQ(captured.timeSigNumerator, 5);
        EXPECT_EQ(captured.timeSigDenominator, 8);
        EXPECT_EQ(captured.sampleRate, 48000.0);
    }
}

TEST_F(BankCapture, TheBanksCapturePushNeverAllocates)
{
    auto loud = rampBlock(0, 512);
    capture().startCapture(1.0);
    const ScopedAllocationCounter allocations;
    // 100 blocks of 512 make 51200 samples. The capture completes in the 94th, so waiting,
    // running, completing and idle blocks all pass while the counter is active.
    for (int b = 0; b < 100; ++b)
        bank.process(loud, 120.0, 4, 4);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_FALSE(capture().capturing);
}

TEST_F(BankCapture, PreparingOrResettingTheBankEndsTheCapture)
{
    // Reset comes first because it keeps the rate at 48000. If prepare ran first, the reset pass
    // would find 96000 and its expected rate would be wrong.
    for (const bool viaPrepare : {false, true})
    {
        capture().startCapture(5.0);
        auto block = rampBlock(0, 512);
        bank.process(block, 120.0, 4, 4);
        ASSERT_EQ(capture().samplesWritten.load(), 512);

        if (viaPrepare)
            bank.prepare({96000.0, 256, 2});
        else
            bank.reset();

        EXPECT_FALSE(capture().capturing);
        EXPECT_EQ(capture().samplesWritten.load(), 0);
        EXPECT_EQ(capture().sampleRate.load(), viaPrepare ? 96000.0 : 48000.0);
    }
}

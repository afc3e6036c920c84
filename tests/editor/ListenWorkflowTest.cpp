/*
 * Runs the whole listen cycle through a real processor and editor: a start request arms a capture,
 * played blocks fill it, an analysis works on it, and its result is applied or left for the user.
 * The tests follow the cycle through the status in the editor's state replies. Two threads of
 * control matter: the message loop, which moves the cycle on only while it is pumped, and the
 * analysis, which tests can replace through listenAnalysis to hold it, make it throw or delay its
 * result. Audio is played on the test's own thread, so a status has to be waited for after
 * playing.
 */
#include "support/unit/Captures.h"
#include "support/unit/EditorFixture.h"
#include "support/unit/HostRecorder.h"
#include "support/unit/JsonValues.h"
#include "support/unit/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

namespace
{
juce::String text(const char* utf8)
{
    // The expected texts are Chinese, and JUCE's plain const char* constructor is meant for ASCII
    // only, so the bytes are decoded explicitly.
    return juce::String::fromUTF8(utf8);
}

const char* const busyText = "正在测算，请先结束当前任务";
const char* const targetText = "目标须在 0.5 至 24 dB 之间";
const char* const stopText = "请先播放至少 1 秒有效素材";
// Also the answer to an apply when there is no result or the result isn't ready, not only after a
// change of rate.
const char* const rateText = "请在当前采样率下重新测算";
const char* const failedText = "测算未完成，原参数已保留。";

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A real processor and editor with audio pushed through the processor's
// block path, as a host plays it.
class ListenWorkflow : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        prepare(rate);
    }

    void prepare(double sampleRate)
    {
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }

    // Plays seconds of capture material (mid and side) through the processor.
    void play(const ai::ListenCapture& material, double seconds)
    {
        // Seconds are counted at the file's constant rate even when the processor is prepared at
        // another one: 5.0 always means 240000 samples, which last 10.9 s at 22.05 kHz. Every call
        // starts at the beginning of the material and ends with it if more is asked for.
        const auto total = std::min(material.mid.size(), (std::size_t)(seconds * rate));
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        for (std::size_t start = 0; start < total; start += blockSize)
        {
            const int n = (int)std::min<std::size_t>(blockSize, total - start);
            // A view on the first n samples of the block, without a copy, so that the last block
            // can be shorter. 240000 samples make 468 full blocks and one of 384.
            juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
            {
                const float m = material.mid[start + (std::size_t)i], s = material.side[start + (std::size_t)i];
                // Left is mid plus side and right is mid minus side, so the processor gets
                // ordinary stereo that holds the same mid and side.
                view.setSample(0, i, m + s);
                view.setSample(1, i, m - s);
            }
            processor->processBlock(view, midi);
        }
    }

    void playSilence(double seconds) { play(captures::mono(captures::silence((std::size_t)(seconds * rate))), seconds); }

    // Material the default VCA setting can be tuned on.
    static const ai::ListenCapture& music()
    {
        // Generated once and shared by the tests. It is six seconds long, so the longest stretch
        // the tests play, five seconds, isn't cut short.
        static const auto capture = captures::programme(6.0, 2104, rate, -12.0);
        return capture;
    }

    // Each call sends a new state request. Keep the returned value when several fields must come
    // from the same moment.
    juce::var listen() { return request("state")["listen"]; }
    juce::String status() { return listen()["status"].toString(); }

    // Runs the message loop until condition holds (the timers deliver the
    // capture and poll the analysis); false when it never does.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60'000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        // The condition is checked before the first pump, so a status already reached returns
        // without letting the cycle move further.
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pumpMessages(5);
        }
        return true;
    }

    // Waits without running the message loop, as another thread does; false
    // when condition never holds.
    static bool waitFor(const std::function<bool()>& condition)
    {
        // Sleeps at least a millisecond per round, so it gives up after 20 seconds or more. The
        // condition has to be met by another thread; one that needs a timer on the message thread
        // would never come true here.
        for (int i = 0; i < 20'000 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    }

    bool waitForStatus(const char* wanted)
    {
        return waitUntil([&] { return status() == wanted; });
    }

    juce::var start(double target, bool reuse = false)
    {
        auto payload = parseJson("{}");
        payload.getDynamicObject()->setProperty("target", target);
        payload.getDynamicObject()->setProperty("reuse", reuse);
        return request("listenStart", payload);
    }

    // A whole cycle: start, five seconds of music, then the result.
    void listenToMusic(double target = 4.0)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on to its own wait.
        // Nothing is pumped after the audio, so the caller must still wait for the status it
        // wants.
        ASSERT_EQ(errorOf(start(target)), "");
        play(music(), 5.0);
    }

    float normalised(const juce::String& id) { return processor->apvts.getParameter(id)->getValue(); }

    // Normalised values in the processor's own order. Comparing two of these lists exactly shows
    // whether any parameter moved, not just the ones a test names.
    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* parameter : processor->getParameters())
            values.push_back(parameter->getValue());
        return values;
    }
};
} // namespace

TEST_F(ListenWorkflow, ACaptureIsAnalysedAndAppliedWhenNothingChanged)
{
    const float thresholdBefore = value("vca_threshold");
    ASSERT_EQ(errorOf(start(4.0)), "");
    EXPECT_EQ(status(), "waiting");
    // The target goes into the processor's state when the capture is armed, before there is any
    // result.
    EXPECT_EQ((double)processor->apvts.state["listen_target_gr"], 4.0);

    // Silence does not start the capture; music does.
    playSilence(0.5);
    EXPECT_EQ(status(), "waiting");
    play(music(), 2.5);
    EXPECT_EQ(status(), "capturing");
    // Half of a five second capture. The silence played before isn't counted, or this would read
    // 0.6 and 3.0 seconds.
    EXPECT_NEAR((double)listen()["progress"], 0.5, 0.01);
    EXPECT_NEAR((double)listen()["seconds"], 2.5, 0.02);

    // Together with the 2.5 seconds above this makes 5.1, a little more than the capture needs to
    // complete.
    play(music(), 2.6);
    ASSERT_TRUE(waitForStatus("applied"));
    const auto l = listen();
    EXPECT_TRUE((bool)l["ready"]);
    EXPECT_TRUE((bool)l["applied"]);
    EXPECT_TRUE((bool)l["canRestore"]);
    EXPECT_TRUE((bool)l["hasCapture"]);
    EXPECT_EQ((int)l["mode"], 1);
    EXPECT_EQ((double)l["target"], 4.0);
    EXPECT_NEAR((double)l["gr"], 4.0, 0.48);
    EXPECT_LE(std::abs((double)l["level"]), 1.2);
    EXPECT_TRUE(l["message"].toString().startsWith(text("VCA / 手动目标\n目标主体压缩 4.0 dB（固定当前引擎）")));
    EXPECT_NE(value("vca_threshold"), thresholdBefore);
    EXPECT_EQ(request("state")["preset"].toString(), "ANALYZE / VCA");

    // The features of the analysis are kept by the capture front end.
    {
        auto& extractor = processor->engineBank.featureExtractor;
        // The features are shared with the capture and analysis side, so they are read under their
        // mutex. The braces release it before the undo request below.
        const std::lock_guard lock(extractor.featuresMutex);
        EXPECT_NEAR(extractor.lastFeatures.durationSeconds, 5.0f, 0.001f);
    }

    // The apply is one undo step.
    request("undo");
    EXPECT_EQ(value("vca_threshold"), thresholdBefore);
}

TEST_F(ListenWorkflow, AnEditDuringTheCaptureLeavesTheResultForTheUser)
{
    ASSERT_EQ(errorOf(start(4.0)), "");
    play(music(), 1.0);
    // An edit after the start means the settings are no longer those the cycle began with, so the
    // result stops at ready instead of being applied.
    processor->setParameterValue("vca_ratio", 6.0f);
    play(music(), 4.5);
    ASSERT_TRUE(waitForStatus("ready"));
    // Gives the timers time to apply the result late, which must not happen.
    pumpMessages(100);
    EXPECT_EQ(status(), "ready");
    EXPECT_FALSE((bool)listen()["applied"]);
    EXPECT_FALSE((bool)listen()["canRestore"]);
    EXPECT_EQ(value("vca_ratio"), 6.0f);

    const float thresholdBefore = value("vca_threshold");
    const auto reply = request("listenApply");
    EXPECT_EQ(errorOf(reply), "");
    // The reply already carries the new state, so an explicit apply needs no pumping before its
    // status can be checked.
    EXPECT_EQ(reply["listen"]["status"].toString(), "applied");
    EXPECT_NE(value("vca_threshold"), thresholdBefore);
}

TEST_F(ListenWorkflow, MovingADialAfterTheApplyMakesItReadyAgain)
{
    listenToMusic();
    ASSERT_TRUE(waitForStatus("applied"));
    ASSERT_EQ(errorOf(request("set", R"({"id": "vca_makeup", "value": 3})")), "");
    ASSERT_TRUE(waitForStatus("ready"));
    EXPECT_FALSE((bool)listen()["applied"]);
    EXPECT_TRUE((bool)listen()["canRestore"]);
}

TEST_F(ListenWorkflow, RestoreReturnsToTheSettingsBeforeTheApplyOnce)
{
    // Both values are set before the cycle starts, so they don't count as edits during the capture
    // and the automatic apply still takes place.
    processor->setParameterValue("vca_threshold", -17.0f);
    processor->setParameterValue("vca_makeup", 2.5f);
    listenToMusic();
    ASSERT_TRUE(waitForStatus("applied"));
    ASSERT_NE(value("vca_threshold"), -17.0f);

    auto reply = request("listenRestore");
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_EQ(value("vca_threshold"), -17.0f);
    EXPECT_EQ(value("vca_makeup"), 2.5f);
    // Only the restore point is used up. The result itself stays, and could be applied again.
    EXPECT_EQ(reply["listen"]["status"].toString(), "ready");
    EXPECT_FALSE((bool)reply["listen"]["canRestore"]);
    EXPECT_FALSE((bool)reply["listen"]["applied"]);

    // A second restore has no restore point and changes nothing.
    processor->setParameterValue("vca_makeup", 1.0f);
    reply = request("listenRestore");
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_EQ(value("vca_makeup"), 1.0f);
}

TEST_F(ListenWorkflow, StopHandsOverWhatWasCapturedAfterOneSecond)
{
    EXPECT_EQ(errorOf(request("listenStop")), ""); // nothing running: just the state
    ASSERT_EQ(errorOf(start(4.0)), "");
    EXPECT_EQ(errorOf(request("listenStop")), text(stopText)); // no signal yet
    // 0.9 seconds are refused but not thrown away: the capture goes on, and the 0.6 seconds below
    // bring it to 1.5, enough to stop.
    play(music(), 0.9);
    EXPECT_EQ(errorOf(request("listenStop")), text(stopText));
    EXPECT_EQ(status(), "capturing");

    play(music(), 0.6);
    const auto reply = request("listenStop");
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_EQ(reply["listen"]["status"].toString(), "analysing");
    ASSERT_TRUE(waitForStatus("applied"));
    std::lock_guard lock(processor->engineBank.featureExtractor.featuresMutex);
    EXPECT_NEAR(processor->engineBank.featureExtractor.lastFeatures.durationSeconds, 1.5f, 0.02f);
}

TEST_F(ListenWorkflow, StartChecksBusyFirstThenTheTarget)
{
    // Values just outside each end, a number given as text, a missing and a null target, and a
    // payload that isn't an object. None of them may arm a capture.
    const char* refused[] = {R"({"target": 0.49})", R"({"target": 24.01})", R"({"target": "4"})", R"({})",
                             R"({"target": null})", R"([4])"};
    for (const char* payload : refused)
        EXPECT_EQ(errorOf(request("listenStart", payload)), text(targetText)) << payload;
    EXPECT_EQ(status(), "idle");

    // Both ends of the range are allowed. Each round must cancel, since an armed capture would
    // make the next start busy.
    for (double target : {0.5, 24.0})
    {
        EXPECT_EQ(errorOf(start(target)), "") << target;
        EXPECT_EQ(status(), "waiting");
        // While armed, even a bad target gets the busy text.
        EXPECT_EQ(errorOf(request("listenStart", R"({"target": 99})")), text(busyText));
        EXPECT_EQ(errorOf(request("listenCancel")), "");
        EXPECT_EQ(status(), "idle");
    }
}

TEST_F(ListenWorkflow, CancelDuringTheAnalysisDropsItsResult)
{
    listenToMusic();
    // The capture front end's timer hands the capture over; the analysis
    // takes far longer than one slice of the message loop.
    ASSERT_TRUE(waitForStatus("analysing"));
    EXPECT_EQ(errorOf(start(4.0)), text(busyText));
    // The cancel only asks the running analysis to end. The status stays at cancelling until the
    // analysis has returned, and only then becomes idle with no result to show.
    const auto reply = request("listenCancel");
    EXPECT_EQ(reply["listen"]["status"].toString(), "cancelling");
    ASSERT_TRUE(waitForStatus("idle"));
    const auto l = listen();
    EXPECT_FALSE((bool)l["ready"]);
    EXPECT_FALSE(l.hasProperty("gr"));
    EXPECT_EQ(l["message"].toString(), "");
    EXPECT_FALSE((bool)l["applied"]);
}

TEST_F(ListenWorkflow, ReuseAnalysesTheKeptCaptureAgain)
{
    listenToMusic();
    ASSERT_TRUE(waitForStatus("applied"));
    // No audio is played after this, so the status can go to analysing only by way of the capture
    // kept from the first cycle.
    const auto reply = start(8.0, true);
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_EQ(reply["listen"]["status"].toString(), "analysing");
    // Waits for the analysis to end in whatever way, since this test is about the new target and
    // its measured reduction, not about whether the result was applied.
    ASSERT_TRUE(waitUntil([&] { return status() != "analysing"; }));
    EXPECT_EQ((double)listen()["target"], 8.0);
    EXPECT_NEAR((double)listen()["gr"], 8.0, 0.75);
}

TEST_F(ListenWorkflow, ReuseWithoutAKeptCaptureArmsANewOne)
{
    EXPECT_EQ(start(4.0, true)["listen"]["status"].toString(), "waiting");
    EXPECT_FALSE((bool)listen()["hasCapture"]);
}

TEST_F(ListenWorkflow, AResultThatIsNotReadyIsShownButNeverApplied)
{
    // Far over full scale: no setting matches the level without clipping.
    auto loud = music();
    // Works on a copy, so the shared material stays as it is for other tests. A factor of 40 is
    // about 32 dB.
    for (auto* channel : {&loud.mid, &loud.side})
        for (auto& x : *channel)
            x *= 40.0f;
    const float thresholdBefore = value("vca_threshold");
    ASSERT_EQ(errorOf(start(4.0)), "");
    play(loud, 5.0);
    ASSERT_TRUE(waitForStatus("review"));
    const auto l = listen();
    EXPECT_FALSE((bool)l["ready"]);
    // The measured values are shown although the result can't be applied, which sets this apart
    // from a cancelled or failed analysis, where they are absent.
    EXPECT_TRUE(l.hasProperty("gr"));
    EXPECT_TRUE(l.hasProperty("level"));
    EXPECT_EQ((int)l["mode"], 1);
    EXPECT_EQ((double)l["target"], 4.0);
    EXPECT_TRUE(l["message"].toString().contains(text("参数未应用")));
    EXPECT_EQ(errorOf(request("listenApply")), text(rateText));
    EXPECT_EQ(value("vca_threshold"), thresholdBefore);
}

TEST_F(ListenWorkflow, ApplyNeedsAReadyResultAtTheSameRate)
{
    EXPECT_EQ(errorOf(request("listenApply")), text(rateText)); // no result at all

    processor->setParameterValue("vca_ratio", 3.0f); // no automatic apply
    ASSERT_EQ(errorOf(start(4.0)), "");
    play(music(), 1.0);
    // With 3 set before the start, this write surely changes the ratio, so the result waits at
    // ready for the explicit apply below.
    processor->setParameterValue("vca_ratio", 2.0f);
    play(music(), 4.5);
    ASSERT_TRUE(waitForStatus("ready"));

    prepare(44100.0);
    const float thresholdBefore = value("vca_threshold");
    // The result was measured at 48 kHz and is refused at 44.1. It isn't discarded, though: once
    // the first rate is back, the same result can be applied without another capture.
    EXPECT_EQ(errorOf(request("listenApply")), text(rateText));
    EXPECT_EQ(value("vca_threshold"), thresholdBefore);
    prepare(rate);
    EXPECT_EQ(errorOf(request("listenApply")), "");
}

TEST_F(ListenWorkflow, APrepareDuringTheCaptureEndsItSilently)
{
    ASSERT_EQ(errorOf(start(4.0)), "");
    play(music(), 1.5);
    prepare(rate);
    pumpMessages(100);
    const auto l = listen();
    // The status still says capturing, but with no progress, and a stop is answered without an
    // error and changes nothing. A new start gets out of this state, and it isn't refused as busy.
    EXPECT_EQ(l["status"].toString(), "capturing");
    EXPECT_EQ((double)l["progress"], 0.0);
    EXPECT_EQ((double)l["seconds"], 0.0);
    EXPECT_EQ(errorOf(request("listenStop")), "");
    EXPECT_EQ(status(), "capturing");
    EXPECT_EQ(errorOf(start(4.0)), "");
    EXPECT_EQ(status(), "waiting");
}

TEST_F(ListenWorkflow, TheTargetShownIsTheStoredOneUntilAResultExists)
{
    EXPECT_EQ((double)listen()["target"], 4.0);
    // Written straight into the state without an undo manager, in the place where a start keeps
    // its target.
    processor->apvts.state.setProperty("listen_target_gr", 7.5, nullptr);
    EXPECT_EQ((double)listen()["target"], 7.5);
    ASSERT_EQ(errorOf(start(3.0)), "");
    EXPECT_EQ((double)listen()["target"], 3.0);
}

TEST_F(ListenWorkflow, ClosingTheEditorWhileTheAnalysisRunsLeavesTheParameters)
{
    // The real analysis, held until it is told to stop, so that the editor
    // closes while it runs; the close must stop it and wait for it.
    std::atomic<bool> finished{false}, toldToStop{false};
    // Runs on the analysis thread, so it may block while the test goes on to close the editor. Its
    // references to the two flags stay valid only because closing waits for it to return. The real
    // analysis is then called with the cancel flag already set.
    editor->listenAnalysis = [&](const ai::ListenCapture& capture, bool voxSmooth, const std::atomic<bool>* cancel,
                                 ai::ListenRequest request)
    {
        toldToStop = waitFor([&] { return cancel != nullptr && cancel->load(); });
        auto result = buildListenSuggestion(capture, voxSmooth, cancel, request);
        finished = true;
        return result;
    };
    listenToMusic();
    ASSERT_TRUE(waitForStatus("analysing"));
    const auto before = parameterValues();
    editor.reset();
    // Read without pumping or waiting after the reset, so this holds only if closing the editor
    // waited for the analysis to return.
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(toldToStop.load());
    pumpMessages(100);
    EXPECT_EQ(parameterValues(), before);

    // A capture completing after the editor closed reaches no one.
    auto& extractor = processor->engineBank.featureExtractor;
    // A callback left in place would call into the destroyed editor when the next capture
    // completes.
    EXPECT_FALSE((bool)extractor.onCaptureComplete);
    openEditor();
    EXPECT_EQ(status(), "idle");
}

TEST_F(ListenWorkflow, ClosingTheEditorDuringACaptureStopsIt)
{
    ASSERT_EQ(errorOf(start(4.0)), "");
    play(music(), 1.0);
    editor.reset();
    EXPECT_FALSE(processor->engineBank.featureExtractor.capturing.load());
    // Long enough to complete a capture that was still armed, so a stop that failed to work would
    // have its effect before the new editor is opened.
    play(music(), 5.0);
    pumpMessages(100);
    openEditor();
    EXPECT_EQ(status(), "idle");
}

TEST_F(ListenWorkflow, AnAnalysisThatThrowsEndsInTheErrorStatusAndChangesNothing)
{
    // The first analysis runs out of memory, as a real one may; the next one
    // is the real analysis.
    std::atomic<int> analyses{0};
    // The counter is atomic because it is raised on the analysis thread and read by the test. The
    // increment returns the old value, so only the first run throws.
    editor->listenAnalysis = [&](const ai::ListenCapture& capture, bool voxSmooth, const std::atomic<bool>* cancel,
                                 ai::ListenRequest request)
    {
        if (analyses++ == 0)
            throw std::bad_alloc();
        return buildListenSuggestion(capture, voxSmooth, cancel, request);
    };
    const auto before = parameterValues();
    listenToMusic();
    ASSERT_TRUE(waitForStatus("error"));

    auto l = listen();
    EXPECT_EQ(l["message"].toString(), text(failedText));
    EXPECT_FALSE((bool)l["ready"]);
    EXPECT_FALSE((bool)l["applied"]);
    EXPECT_FALSE((bool)l["canRestore"]);
    EXPECT_TRUE((bool)l["hasCapture"]);
    EXPECT_FALSE(l.hasProperty("gr"));
    EXPECT_FALSE(l.hasProperty("mode"));
    EXPECT_EQ(parameterValues(), before);
    EXPECT_EQ(request("state")["preset"].toString(), "Default Settings");
    // Without a result the apply is refused, while a restore with no restore point is answered as
    // a plain success that does nothing. The comparison below covers both.
    EXPECT_EQ(errorOf(request("listenApply")), text(rateText));
    EXPECT_EQ(errorOf(request("listenRestore")), "");
    pumpMessages(100);
    EXPECT_EQ(status(), "error");
    EXPECT_EQ(parameterValues(), before);

    // Nothing is left pending: the kept capture can be listened to again.
    const auto reply = start(4.0, true);
    EXPECT_EQ(errorOf(reply), "");
    EXPECT_EQ(reply["listen"]["status"].toString(), "analysing");
    EXPECT_EQ(reply["listen"]["message"].toString(), "");
    ASSERT_TRUE(waitForStatus("applied"));
    // One failed run and one good one: the failure wasn't retried on its own.
    EXPECT_EQ(analyses.load(), 2);
    EXPECT_TRUE(listen()["message"].toString().startsWith(text("VCA / 手动目标")));
    EXPECT_NE(parameterValues(), before);
}

TEST_F(ListenWorkflow, AResultFinishedBeforeTheCancelIsDroppedAndTheNextListenWorks)
{
    // The first analysis finishes, then waits to hand its result over until
    // the cancel has been sent; the next one is the real analysis as it is.
    std::atomic<bool> analysed{false}, handOver{false};
    std::atomic<int> analyses{0};
    editor->listenAnalysis = [&](const ai::ListenCapture& capture, bool voxSmooth, const std::atomic<bool>* cancel,
                                 ai::ListenRequest request)
    {
        // The analysis ends before the cancel is sent, so it can't notice the flag and returns a
        // complete result. Dropping that result is then up to the editor.
        auto result = buildListenSuggestion(capture, voxSmooth, cancel, request);
        if (analyses++ == 0)
        {
            analysed = true;
            // Holds the result back on the analysis thread. Blocking the message thread instead
            // would also block the cancel that has to come first.
            waitFor([&] { return handOver.load(); });
        }
        return result;
    };
    const auto before = parameterValues();
    listenToMusic();
    ASSERT_TRUE(waitForStatus("analysing"));
    ASSERT_TRUE(waitFor([&] { return analysed.load(); }));
    EXPECT_EQ(request("listenCancel")["listen"]["status"].toString(), "cancelling");
    // Must stay after the cancel. Released earlier, the result could be picked up and applied as
    // in an ordinary cycle.
    handOver = true;
    ASSERT_TRUE(waitForStatus("idle"));
    const auto l = listen();
    EXPECT_FALSE((bool)l["ready"]);
    EXPECT_FALSE(l.hasProperty("gr"));
    EXPECT_EQ(l["message"].toString(), "");
    EXPECT_EQ(parameterValues(), before);
    // A cancel drops the result but not the capture, which is why the start below can reuse it
    // without new audio.
    EXPECT_TRUE((bool)l["hasCapture"]);

    const auto reply = start(4.0, true);
    EXPECT_EQ(reply["listen"]["status"].toString(), "analysing");
    ASSERT_TRUE(waitForStatus("applied"));
    EXPECT_NEAR((double)listen()["gr"], 4.0, 0.48);
}

TEST_F(ListenWorkflow, AtAnotherRateTheCaptureIsMeasuredAndAppliedAtThatRate)
{
    prepare(22050.0);
    listenToMusic(); // five seconds at 22.05 kHz are reached after 2.3 s of the material
    ASSERT_TRUE(waitForStatus("applied"));
    EXPECT_NEAR((double)listen()["gr"], 4.0, 0.48);
    const std::lock_guard lock(processor->engineBank.featureExtractor.featuresMutex);
    // Compared exactly: the capture has to carry the rate the processor was prepared with, not the
    // 48 kHz the material was generated for.
    EXPECT_EQ(processor->engineBank.featureExtractor.lastFeatures.sampleRate, 22050.0);
    EXPECT_NEAR(processor->engineBank.featureExtractor.lastFeatures.durationSeconds, 5.0f, 0.001f);
}

TEST_F(ListenWorkflow, AnOpenGestureHoldsBackTheAutomaticApplyUntilApplyEndsIt)
{
    // The kinds of the host's events for id, in order.
    const auto eventsOf = [](const HostRecorder& host, const juce::String& id)
    {
        std::vector<HostRecorder::Kind> kinds;
        for (const auto& e : host.events)
            if (e.id == id)
                kinds.push_back(e.kind);
        return kinds;
    };

    // A dial still held since before the cycle: nothing changed meanwhile,
    // but the user is touching it.
    ASSERT_EQ(errorOf(request("set", R"({"id": "vca_ratio", "value": 3})")), "");
    const float thresholdBefore = value("vca_threshold");
    // Attached after the set request, so the start of that gesture isn't in its list, and the
    // first event seen for the ratio is its end.
    auto host = std::make_unique<HostRecorder>(*processor);
    listenToMusic();
    ASSERT_TRUE(waitForStatus("ready"));
    pumpMessages(100);
    EXPECT_EQ(status(), "ready");
    EXPECT_FALSE((bool)listen()["applied"]);
    EXPECT_TRUE(eventsOf(*host, "vca_ratio").empty()); // starting and polling left the gesture open

    // The apply first ends the open gesture, then writes inside its own.
    ASSERT_EQ(errorOf(request("listenApply")), "");
    // The first end closes the gesture left open by the set request; the other three belong to the
    // apply itself. Any other order would nest gestures or write outside one.
    const std::vector<HostRecorder::Kind> endThenWrite{HostRecorder::end, HostRecorder::begin, HostRecorder::changed,
                                                       HostRecorder::end};
    EXPECT_EQ(eventsOf(*host, "vca_ratio"), endThenWrite);
    EXPECT_NE(value("vca_threshold"), thresholdBefore);

    // So does a restore, which writes without a gesture and then announces
    // every value again, each inside its own.
    ASSERT_EQ(errorOf(request("set", R"({"id": "vca_attack", "value": 40})")), "");
    // A new recorder starts with an empty list, so the events of the apply aren't mixed with those
    // of the restore. It comes after the set request for the same reason as above.
    host = std::make_unique<HostRecorder>(*processor);
    ASSERT_EQ(errorOf(request("listenRestore")), "");
    // One end for the held dial, one bare change from the restore itself, then begin, change and
    // end from announcing the value again.
    const std::vector<HostRecorder::Kind> endThenRestore{HostRecorder::end, HostRecorder::changed, HostRecorder::begin,
                                                         HostRecorder::changed, HostRecorder::end};
    EXPECT_EQ(eventsOf(*host, "vca_attack"), endThenRestore);
    EXPECT_EQ(value("vca_threshold"), thresholdBefore);
    // The ratio was set to 3 before the cycle, so the restore returns to that value, not to the
    // one the apply wrote.
    EXPECT_EQ(value("vca_ratio"), 3.0f);
}

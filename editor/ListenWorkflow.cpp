// The editor's side of the listening assistant: arming and reusing a capture,
// the one background analysis, its poll from the timer, applying and
// restoring a result, and the page's five listening commands.

#include "editor/KeltoCompAudioProcessorEditor.h"

#include "core/ParameterDescription.h"
#include "editor/VarHelpers.h"
#include "listen/ListenAnalysis.h"

#include <chrono>
#include <cmath>

namespace
{
namespace ErrorText
{
const char* const busy = "正在测算，请先结束当前任务";
const char* const targetOutOfRange = "目标须在 0.5 至 24 dB 之间";
const char* const tooLittleSignal = "请先播放至少 1 秒有效素材";
const char* const otherSampleRate = "请在当前采样率下重新测算";
const char* const analysisFailed = "测算未完成，原参数已保留。";
} // namespace ErrorText

// The texts above are Chinese, so they must go through fromUTF8; juce::String's plain char
// constructor expects ASCII.
juce::var errorReply(const char* utf8)
{
    return makeErrorReply(juce::String::fromUTF8(utf8));
}

const juce::Identifier targetKey{"target"}, reuseKey{"reuse"};
// Must stay equal to the name in ListenObject.cpp, which reads this property back, and to the one
// that preset loads keep.
const juce::Identifier targetProperty{"listen_target_gr"};

constexpr double captureSeconds = 5.0;
// Both ends are accepted: 0.5 and 24 pass, 0.4 is refused.
constexpr double minimumTargetDb = 0.5, maximumTargetDb = 24.0;
constexpr double minimumStopSeconds = 1.0;
// A result applies only at the rate it was measured at.
constexpr double sameRateToleranceHz = 0.01;

// The zero timeout makes this a query that never blocks the timer. The future must be valid, which
// the poll checks first.
bool futureIsReady(const std::future<ai::ListenResult>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
} // namespace

// Begins a cycle by dropping the old result, then either analyses the kept capture again or arms a
// new one. The restore point is left alone, so an earlier apply can still be taken back.
void KeltoCompAudioProcessorEditor::startListen(bool reuse)
{
    listenResult.reset();
    listenApplied = false;
    listenMessage = {};
    // The baseline that pollListenAnalysis compares with before it applies a result unasked.
    valuesAtListenStart = captureParameterValues();

    // With no capture to reuse, the request falls through to a fresh capture.
    if (reuse && listenCapture != nullptr)
    {
        if (!listenFuture.valid())
            analyseListen();
        return;
    }

    // Dropped before arming, so that the page sees no capture until the new one arrives.
    listenCapture.reset();
    listenStatus = "capturing";

    auto& extractor = processorRef.engineBank.featureExtractor;
    extractor.onFeaturesReady = nullptr;
    // The capture may arrive after this editor has closed: it is then dropped.
    extractor.onCaptureComplete = [editor = juce::Component::SafePointer<KeltoCompAudioProcessorEditor>(this)](
                                      ai::ListenCapture capture)
    {
        if (editor == nullptr)
            return;
        editor->listenCapture = std::make_shared<const ai::ListenCapture>(std::move(capture));
        editor->analyseListen();
    };
    // Started last, so that the completion callback is already in place when the capture ends.
    extractor.startCapture(captureSeconds);
}

void KeltoCompAudioProcessorEditor::analyseListen()
{
    // One analysis at a time: assigning over a pending future from std::async would block here
    // until the old task ended.
    if (listenCapture == nullptr || listenFuture.valid())
        return;

    // A new flag for each run, so that cancelling an earlier run cannot stop this one.
    listenCancelFlag = std::make_shared<std::atomic<bool>>(false);
    listenStatus = "analysing";

    // Read once here and copied into the task, so that a later change of the parameter does not
    // reach a running analysis.
    const auto* smooth = processorRef.apvts.getRawParameterValue(describe(Param::voxSmooth).id);
    const bool voxSmooth = smooth != nullptr && smooth->load() >= 0.5f;

    // The task owns its share of the capture and of the cancel flag, so that
    // either side may finish first.
    listenFuture = std::async(std::launch::async,
                              [analysis = listenAnalysis, capture = listenCapture, cancel = listenCancelFlag,
                               voxSmooth, request = listenRequest]
                              { return analysis(*capture, voxSmooth, cancel.get(), request); });
}

// Collects a finished analysis without waiting for it. A result ends as an error, dropped, or kept
// as "ready" or "review", and a ready one may be applied in the same call.
void KeltoCompAudioProcessorEditor::pollListenAnalysis()
{
    // Any parameter change after an apply takes the applied mark away. The result itself stays, so
    // it can be applied again.
    if (listenApplied && captureParameterValues() != valuesAtApply)
    {
        listenApplied = false;
        listenStatus = "ready";
    }

    if (!listenFuture.valid() || !futureIsReady(listenFuture))
        return;

    ai::ListenResult result;
    try
    {
        // get() rethrows what the task threw and leaves the future invalid in either case, which
        // is what lets the next start request through.
        result = listenFuture.get();
    }
    catch (...)
    {
        listenStatus = "error";
        listenMessage = juce::String::fromUTF8(ErrorText::analysisFailed);
        return;
    }

    // Dropped even when it finished before the cancel.
    if (listenCancelFlag != nullptr && listenCancelFlag->load())
    {
        listenResult.reset();
        listenStatus = "idle";
        return;
    }

    // The inner scope ends the lock before applyListenResult can run.
    listenResult = std::make_unique<ai::ListenResult>(std::move(result));
    {
        auto& extractor = processorRef.engineBank.featureExtractor;
        const std::lock_guard lock(extractor.featuresMutex);
        extractor.lastFeatures = listenResult->features;
    }
    listenStatus = listenResult->ready ? "ready" : "review";

    // Applied at once only when nothing changed since the cycle began.
    const bool untouched = openGestureIds.empty() && captureParameterValues() == valuesAtListenStart;
    // A capture at 48000 Hz with the processor now at 44100 Hz differs by 3900 Hz, so the result
    // stays "ready" and is not applied.
    const bool sameRate = listenCapture != nullptr
                          && std::abs(listenCapture->sampleRate - processorRef.getSampleRate()) < sameRateToleranceHz;
    if (listenResult->ready && untouched && sameRate)
        applyListenResult();
}

void KeltoCompAudioProcessorEditor::applyListenResult()
{
    if (listenResult == nullptr || !listenResult->ready)
        return;

    // Copied before the parameters are written, or there would be nothing to go back to. A further
    // apply replaces it, so restore returns to just before the latest one.
    listenRestorePoint = processorRef.apvts.copyState();
    processorRef.applySettingsToParameters(listenResult->candidate);
    listenApplied = true;
    // Read back after the write, so that the poll compares with what the parameters really hold
    // and not with the candidate.
    valuesAtApply = captureParameterValues();
    listenStatus = "applied";
    currentPresetName = "ANALYZE / " + modeShortName(listenResult->candidate.mode);
}

juce::var KeltoCompAudioProcessorEditor::listenStartRequest(const juce::var& payload)
{
    auto& extractor = processorRef.engineBank.featureExtractor;
    // A cancelled analysis still counts as busy until the poll has collected its future.
    if (listenFuture.valid() || extractor.capturing.load())
        return errorReply(ErrorText::busy);

    const auto& target = payload[targetKey];
    if (!isFiniteNumber(target) || (double)target < minimumTargetDb || (double)target > maximumTargetDb)
        return errorReply(ErrorText::targetOutOfRange);

    const auto* mode = processorRef.apvts.getRawParameterValue(describe(Param::mode).id);
    // Set before startListen, because a reused capture is analysed at once and the task copies
    // this request. Mode falls back to 1 if the parameter is missing.
    listenRequest = {(float)(double)target, mode != nullptr ? (int)mode->load() : 1};
    // The null undo manager keeps the target out of the undo history.
    processorRef.apvts.state.setProperty(targetProperty, (double)target, nullptr);
    startListen((bool)payload[reuseKey]);
    return buildStateObject();
}

juce::var KeltoCompAudioProcessorEditor::listenStopRequest(const juce::var&)
{
    auto& extractor = processorRef.engineBank.featureExtractor;
    // Stopping when nothing is being captured is no error; the page just gets the current state.
    if (!extractor.capturing.load())
        return buildStateObject();
    // A refused stop leaves the capture running, so the user can play more and try again.
    if (extractor.waitingForSignal.load() || extractor.getCapturedSeconds() < minimumStopSeconds)
        return errorReply(ErrorText::tooLittleSignal);

    extractor.finishCapture();
    return buildStateObject();
}

// Covers both stages: it stops a capture and raises the flag of an analysis. A pending task is not
// waited for; the status stays "cancelling" until the poll drops its result and sets "idle".
juce::var KeltoCompAudioProcessorEditor::listenCancelRequest(const juce::var&)
{
    processorRef.engineBank.featureExtractor.stopCapture();
    if (listenCancelFlag != nullptr)
        listenCancelFlag->store(true);
    listenStatus = listenFuture.valid() ? "cancelling" : "idle";
    return buildStateObject();
}

juce::var KeltoCompAudioProcessorEditor::listenApplyRequest(const juce::var&)
{
    const bool ready = listenResult != nullptr && listenResult->ready;
    // The rate is checked again here because it may have changed since the result came in.
    if (!ready || listenCapture == nullptr
        || std::abs(listenCapture->sampleRate - processorRef.getSampleRate()) > sameRateToleranceHz)
        return errorReply(ErrorText::otherSampleRate);

    // Gestures left open by a drag are closed before the result overwrites the parameters.
    endOpenGestures();
    applyListenResult();
    return buildStateObject();
}

juce::var KeltoCompAudioProcessorEditor::listenRestoreRequest(const juce::var&)
{
    if (!listenRestorePoint.isValid())
        return buildStateObject();

    endOpenGestures();
    // Separates the restore from the edits before it in the undo history.
    beginUndoTransaction();
    restoreStateSnapshot(listenRestorePoint);
    // A restore point serves once; clearing it also turns canRestore off for the page.
    listenRestorePoint = {};
    listenApplied = false;
    listenStatus = "ready";
    return buildStateObject();
}

#pragma once

#include "core/KeltoCompAudioProcessor.h"
#include "editor/UiPreferencesStore.h"
#include "listen/ListenAnalysis.h"
#include "listen/ListenCapture.h"
#include "listen/ListenRequest.h"
#include "listen/ListenResult.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <vector>

// The plug-in's editor window: one embedded browser over its whole area that
// shows the page packed inside the module. It owns the user-interface
// configuration, sizes the window from its scale and follows host resizes.
// Everything here runs on the message thread.
class KeltoCompAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::Timer,
                                      public juce::AsyncUpdater
{
public:
    // The browser that shows the page; it loads only the page itself and
    // opens no other windows.
    class Browser : public juce::WebBrowserComponent
    {
    public:
        using juce::WebBrowserComponent::WebBrowserComponent;

        // True only for the page's own address (the root, or the root followed by index.html).
        bool pageAboutToLoad(const juce::String& newURL) override;
        // Does nothing: no window opens and the page stays.
        void newWindowAttemptingToLoad(const juce::String& newURL) override;

        // Sends an event to the page while the browser is visible, with every
        // text escaped to ASCII: JUCE's Linux browser frames its messages by
        // character count, so a message with any other character (a Chinese
        // error text, a listening message) ends the page's connection.
        void emitEventAsAscii(const juce::Identifier& eventId, const juce::var& object);
    };

    // Created by the processor's createEditor.
    explicit KeltoCompAudioProcessorEditor(KeltoCompAudioProcessor& processor);
    ~KeltoCompAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    // Lays the browser over the whole editor and follows a size that the host chose.
    void resized() override;

    // Sets the scale and the window size from it; inside a page call the
    // resize waits until the call has returned.
    void applyScale(double scale);

    // Ends every open host gesture, in ascending id order.
    void endOpenGestures();

    // The normalised value of every parameter but the theme, in parameter order.
    std::vector<float> captureParameterValues() const;

    // Page edits. A page value for one of the page's parameters, in its own
    // units: checked, snapped, set inside a host gesture that stays open until
    // the gestures end, and mirrored onto the linked FET dial; false when refused.
    bool setParameterFromPage(const juce::String& id, float value);
    // The page's user-interface settings, theme and scale; saved at once.
    void applyUiSettings(const juce::var& payload);
    // Replaces the parameters by snapshot, keeping the theme and the UI data.
    void restoreStateSnapshot(const juce::ValueTree& snapshot);

    // What the page shows: the state object, the schema and the preset list.
    juce::var buildStateObject();
    juce::var buildParameterSchema();
    juce::var buildPresetList();
    juce::var buildListenObject();
    // The state object with the meters of a tick at nowMs: takes the engine
    // bank's peak holds (the timer's frame).
    juce::var buildFrame(double nowMs);

    // Writes a pending configuration save now (timer, destructor).
    void flushUiConfig();

    // The page's native function: answers the [command, payload] call through
    // completion, exactly once, before it returns.
    void handleNativeCall(const juce::Array<juce::var>& arguments,
                          juce::WebBrowserComponent::NativeFunctionCompletion completion);
    // The page's call of the native function, the browser's event
    // "__juce__invoke" {name "kelto", params, resultId}: answered through
    // handleNativeCall with the event "__juce__complete" {promiseId, result},
    // sent as ASCII. Calls of other names or without their fields are ignored.
    void handlePageInvoke(const juce::var& call);
    // One page request: the reply is the state, true ("begin") or an error object.
    juce::var handleRequest(const juce::String& command, const juce::var& payload);

    // Listening workflow. Arms a five-second capture, or with reuse analyses
    // the kept capture again.
    void startListen(bool reuse);
    // Starts the one background analysis of the kept capture, unless one is pending.
    void analyseListen();
    // Timer: collects a finished analysis without waiting, and applies it when
    // nothing changed since the cycle began.
    void pollListenAnalysis();
    // Keeps a restore point and applies the ready result as one undo step.
    void applyListenResult();

    // What the background task runs on the capture; the task takes its own
    // copy when it starts. Replaceable so that a failing analysis can be tried.
    using ListenAnalysis = std::function<ai::ListenResult(const ai::ListenCapture&, bool voxSmooth,
                                                          const std::atomic<bool>* cancelFlag, ai::ListenRequest)>;
    ListenAnalysis listenAnalysis = [](const ai::ListenCapture& capture, bool voxSmooth,
                                       const std::atomic<bool>* cancelFlag, ai::ListenRequest request)
    { return buildListenSuggestion(capture, voxSmooth, cancelFlag, request); };

    // Every 33 ms: a due configuration save, the listening poll and, once the
    // page is ready, a frame with the meters.
    void timerCallback() override;
    // Applies the requested size and the exact resize limits.
    void handleAsyncUpdate() override;

private:
    struct PageCommands;

    void setExactResizeLimits();
    // Opens the host gesture of id unless it is open already.
    void beginGestureOnce(const juce::String& id, juce::RangedAudioParameter& parameter);
    // Writes the parameters' values into the state's tree, where the undo history sees them.
    void flushParametersIntoHistory();
    // Flushes, then starts a new undo transaction.
    void beginUndoTransaction();
    // uiConfig as one-line JSON into the state property "ui_web_config".
    void writeUiConfigToState();

    // The page's listening commands.
    juce::var listenStartRequest(const juce::var& payload);
    juce::var listenStopRequest(const juce::var& payload);
    juce::var listenCancelRequest(const juce::var& payload);
    juce::var listenApplyRequest(const juce::var& payload);
    juce::var listenRestoreRequest(const juce::var& payload);

    UiPreferencesStore preferencesStore;
    KeltoCompAudioProcessor& processorRef;
    std::unique_ptr<Browser> browser;
    std::set<juce::String> openGestureIds;
    bool pageReady = false;
    float scaleFactor = 1.0f;
    juce::var uiConfig;
    juce::String currentPresetName{"Default Settings"};
    std::vector<float> cleanValues;
    float meterInputDb = -100.0f, meterOutputDb = -100.0f;
    float meterGainReductionDb = 0.0f;
    double meterInputAtMs = 0.0, meterOutputAtMs = 0.0, meterGainReductionAtMs = 0.0;

    // Listening workflow.
    ai::ListenRequest listenRequest;
    std::shared_ptr<const ai::ListenCapture> listenCapture;
    std::shared_ptr<std::atomic<bool>> listenCancelFlag;
    std::future<ai::ListenResult> listenFuture;
    std::unique_ptr<ai::ListenResult> listenResult; // the last collected result; may be empty
    std::vector<float> valuesAtListenStart;
    std::vector<float> valuesAtApply;
    juce::ValueTree listenRestorePoint;
    bool listenApplied = false;
    juce::String listenStatus{"idle"};
    juce::String listenMessage;

    int requestedWidth = 0, requestedHeight = 0;
    bool inNativeCall = false;
    double pendingUiSaveAtMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeltoCompAudioProcessorEditor)
};

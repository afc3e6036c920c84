#include "editor/KeltoCompAudioProcessorEditor.h"
#include "core/ParameterDescription.h"

#include "editor/DeferredDeletion.h"
#include "editor/ResourceProvider.h"
#include "editor/UiConfig.h"
#include "editor/VarHelpers.h"
#include "editor/WindowSize.h"
#include "platform/BrokenPipeGuard.h"
#include "platform/BrowserDisplay.h"
#include "platform/BrowserPin.h"
#include "platform/HighResolutionClock.h"

#include <cmath>

namespace
{
constexpr int framePeriodMs = 33;
constexpr auto initialisationVersion = "2026.09.12";
const juce::Colour darkBackground{0xff101218};
const juce::Colour lightBackground{0xfff5f6f8};

juce::WebBrowserComponent::Options makeBrowserOptions(KeltoCompAudioProcessorEditor& editor)
{
    // The native function is answered by hand rather than through
    // withNativeFunction, whose replies JUCE sends in UTF-8 (see
    // Browser::emitEventAsAscii); the page uses the same event protocol.
    return juce::WebBrowserComponent::Options{}
        .withNativeIntegrationEnabled()
        .withInitialisationData("keltoComp", initialisationVersion)
        .withInitialisationData("__juce__functions", "kelto")
        .withBackend(juce::WebBrowserComponent::Options::Backend::webview2)
#if JUCE_WEB_BROWSER_RESOURCE_PROVIDER_AVAILABLE
        .withResourceProvider(getResource)
#endif
        // The browser may outlive the editor by a few messages (see the destructor).
        .withEventListener("__juce__invoke",
                           [editor = juce::Component::SafePointer<KeltoCompAudioProcessorEditor>(&editor)](
                               const juce::var& call) {
                               if (editor != nullptr)
                                   editor->handlePageInvoke(call);
                           });
}
} // namespace

KeltoCompAudioProcessorEditor::KeltoCompAudioProcessorEditor(KeltoCompAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), preferencesStore("Kelto Comp", juce::File()), processorRef(processor)
{
    // Read only: the older versions' file is never written.
    const auto oldSettings = openOldSettings();

    auto& state = processorRef.apvts.state;
    const auto* theme = processorRef.apvts.getRawParameterValue(describe(Param::theme).id);
    uiConfig = UiConfig::assemble(state, oldSettings.get(), theme != nullptr ? theme->load() : 0.0f,
                                  preferencesStore);
    scaleFactor = UiConfig::scaleFrom(uiConfig);
    if (state.isValid() && state.hasProperty(UiConfig::presetNameProperty))
        currentPresetName = state.getProperty(UiConfig::presetNameProperty).toString();
    cleanValues = captureParameterValues();

    // Without a display there is nothing to show a page on (a host that asks
    // whether there is an editor may create one with none): the editor stays
    // empty and no helper is started. Starting the browser and sending it to
    // the page write to its helper process, which may have gone already (one
    // that could not be started): such a write must fail, not end the host.
    if (platform::canOpenBrowserDisplay())
    {
        {
            const platform::BrokenPipeGuard brokenPipeGuard;
            browser = std::make_unique<Browser>(makeBrowserOptions(*this));
        }
        platform::keepEmbeddedBrowserLoaded();
        browser->setVisible(true);
        addAndMakeVisible(*browser);
    }

    // Sizing may pass through resized with intermediate sizes, which would
    // take them for host choices; the configured scale wins.
    const auto scale = scaleFactor;
    const auto base = WindowSize::baseHeightFor(uiConfig);
    const auto size = WindowSize::forScaleSingle(scale, base);
    requestedWidth = size.width;
    requestedHeight = size.height;
    setResizable(true, false);
    setExactResizeLimits();
    setSize(requestedWidth, requestedHeight);
    scaleFactor = scale;

    setObjectProperty(uiConfig, "scale", (double)scaleFactor);
    writeUiConfigToState();

#if JUCE_WEB_BROWSER_RESOURCE_PROVIDER_AVAILABLE
    if (browser != nullptr)
    {
        const platform::BrokenPipeGuard brokenPipeGuard;
        browser->goToURL(juce::WebBrowserComponent::getResourceProviderRoot());
    }
#else
    // A Windows build without WebView2 (the MinGW check build) cannot serve the page.
#endif
    startTimer(framePeriodMs);
}

KeltoCompAudioProcessorEditor::~KeltoCompAudioProcessorEditor()
{
    pageReady = false;
    cancelPendingUpdate();
    stopTimer();
    flushUiConfig();
    endOpenGestures();

    auto& extractor = processorRef.engineBank.featureExtractor;
    extractor.onFeaturesReady = nullptr;
    extractor.onCaptureComplete = nullptr;
    extractor.stopCapture();

    if (listenCancelFlag != nullptr)
        listenCancelFlag->store(true);
    if (listenFuture.valid())
        listenFuture.wait();

    if (browser == nullptr)
        return;

#if JUCE_LINUX || JUCE_BSD
    // Detached, the browser's embedded window sends no more X events here.
    for (auto* child : browser->getChildren())
        if (auto* embedded = dynamic_cast<juce::XEmbedComponent*>(child))
            embedded->removeClient();
#endif
    // X events handled before now may have queued calls into the embedding:
    // the browser goes after them.
    removeChildComponent(browser.get());
    DeferredDeletion::deleteLater(std::move(browser));
}

void KeltoCompAudioProcessorEditor::paint(juce::Graphics& g)
{
    const auto theme = uiConfig.getProperty("theme", juce::var());
    const auto dark = theme.isString() && theme.toString() == "dark";
    g.fillAll(dark ? darkBackground : lightBackground);
}

void KeltoCompAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    if (browser != nullptr && browser->getBounds() != juce::Rectangle<int>(0, 0, w, h))
        browser->setBounds(0, 0, w, h);

    const auto base = WindowSize::baseHeightFor(uiConfig);
    if (requestedWidth >= 1 && w == requestedWidth && h == requestedHeight)
        return;

    scaleFactor = WindowSize::scaleForHostSize(w, h, base);
    if (!pageReady || !isJsonObject(uiConfig))
        return;

    const auto stored = uiConfig.getProperty("scale", juce::var());
    if (isFiniteNumber(stored) && std::abs((double)stored - (double)scaleFactor) <= 0.0001)
        return;

    setObjectProperty(uiConfig, "scale", (double)scaleFactor);
    pendingUiSaveAtMs = platform::getHighResolutionMilliseconds() + 180.0;
}

void KeltoCompAudioProcessorEditor::applyScale(double scale)
{
    const auto base = WindowSize::baseHeightFor(uiConfig);
    scaleFactor = (float)scale;
    setObjectProperty(uiConfig, "scale", scale);

    const auto size = WindowSize::forScaleDouble(scale, base);
    requestedWidth = size.width;
    requestedHeight = size.height;

    // Keep the current size legal until the new one is applied.
    setResizeLimits(WindowSize::minWidth, std::min(WindowSize::minHeightFor(base), getHeight()),
                    WindowSize::maxWidth, std::max(WindowSize::maxHeightFor(base), getHeight()));

    if (requestedWidth == getWidth() && requestedHeight == getHeight())
    {
        setExactResizeLimits();
        return;
    }

    // A resize from inside the browser's callback waits until the call returns.
    if (inNativeCall)
        triggerAsyncUpdate();
    else
        handleAsyncUpdate();
}

void KeltoCompAudioProcessorEditor::handleAsyncUpdate()
{
    if (requestedWidth > 0 && requestedHeight > 0 && (requestedWidth != getWidth() || requestedHeight != getHeight()))
        setSize(requestedWidth, requestedHeight);
    setExactResizeLimits();
}

void KeltoCompAudioProcessorEditor::setExactResizeLimits()
{
    const auto base = WindowSize::baseHeightFor(uiConfig);
    setResizeLimits(WindowSize::minWidth, WindowSize::minHeightFor(base), WindowSize::maxWidth,
                    WindowSize::maxHeightFor(base));
}

void KeltoCompAudioProcessorEditor::writeUiConfigToState()
{
    UiConfig::writeToState(processorRef.apvts.state, uiConfig);
}

void KeltoCompAudioProcessorEditor::endOpenGestures()
{
    for (const auto& id : openGestureIds)
        if (auto* parameter = processorRef.apvts.getParameter(id))
            parameter->endChangeGesture();
    openGestureIds.clear();
}

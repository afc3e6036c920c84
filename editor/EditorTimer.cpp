/*
 * Drives the page from a periodic tick: a due configuration save and the listening poll come
 * first, then a frame of state and meters goes to the browser. The meters pass from the engine
 * bank's holds through values kept in the editor. A pending save is a due time, zero when there is
 * none.
 */
#include "editor/KeltoCompAudioProcessorEditor.h"

#include "editor/MeterHold.h"
#include "editor/UiConfig.h"
#include "editor/VarHelpers.h"
#include "platform/HighResolutionClock.h"

namespace
{
const juce::Identifier frameEvent{"keltoFrame"};
const juce::Identifier meterKey{"meter"}, timeKey{"time"}, inputKey{"input"}, outputKey{"output"}, grKey{"gr"};
} // namespace

void KeltoCompAudioProcessorEditor::timerCallback()
{
    // A resize that changes the scale sets the due time 180 ms ahead, so a drag keeps moving it:
    // changes at 1000 and 1100 are saved on the first tick from 1280 on.
    if (pendingUiSaveAtMs > 0.0 && platform::getHighResolutionMilliseconds() >= pendingUiSaveAtMs)
        flushUiConfig();

    pollListenAnalysis();

    // The holds stay untaken until the page is ready.
    if (!pageReady)
        return;

    const auto frame = buildFrame(platform::getHighResolutionMilliseconds());
    if (browser != nullptr)
        browser->emitEventAsAscii(frameEvent, frame);
}

juce::var KeltoCompAudioProcessorEditor::buildFrame(double nowMs)
{
    auto& bank = processorRef.engineBank;
    const float input = takeMeterHold(bank.inputPeakHoldDb);
    const float output = takeMeterHold(bank.outputPeakHoldDb);
    const float gainReduction = takeMeterHold(bank.gainReductionHoldDb);
    const float holdMs = meterHoldTimeMs(bank.blockDurationMs.load(std::memory_order_relaxed));

    updateHeldMeter(meterInputDb, meterInputAtMs, input, nowMs, holdMs, EngineBank::meterFloorDb);
    updateHeldMeter(meterOutputDb, meterOutputAtMs, output, nowMs, holdMs, EngineBank::meterFloorDb);
    // Gain reduction rests at 0 dB, not at the level meters' floor.
    updateHeldMeter(meterGainReductionDb, meterGainReductionAtMs, gainReduction, nowMs, holdMs, 0.0f);

    auto meter = makeEmptyObject();
    setObjectProperty(meter, timeKey, nowMs);
    setObjectProperty(meter, inputKey, (double)meterInputDb);
    setObjectProperty(meter, outputKey, (double)meterOutputDb);
    setObjectProperty(meter, grKey, (double)meterGainReductionDb);

    auto frame = buildStateObject();
    setObjectProperty(frame, meterKey, meter);
    return frame;
}

void KeltoCompAudioProcessorEditor::flushUiConfig()
{
    if (pendingUiSaveAtMs <= 0.0)
        return;
    // Cleared first, so a further call returns at once until a new save is scheduled.
    pendingUiSaveAtMs = 0.0;
    preferencesStore.save(uiConfig);
    writeUiConfigToState();
}

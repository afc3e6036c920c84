#include "editor/KeltoCompAudioProcessorEditor.h"
#include "editor/UiConfig.h"
#include "platform/HighResolutionClock.h"

void KeltoCompAudioProcessorEditor::timerCallback()
{
    if (pendingUiSaveAtMs > 0.0 && platform::getHighResolutionMilliseconds() >= pendingUiSaveAtMs)
        flushUiConfig();
}

void KeltoCompAudioProcessorEditor::flushUiConfig()
{
    if (pendingUiSaveAtMs <= 0.0)
        return;
    pendingUiSaveAtMs = 0.0;
    preferencesStore.save(uiConfig);
    writeUiConfigToState();
}

#include "core/KeltoCompAudioProcessor.h"
#include "editor/KeltoCompAudioProcessorEditor.h"

// Defined beside the editor so that the core does not depend on it.
juce::AudioProcessorEditor* KeltoCompAudioProcessor::createEditor()
{
    return new KeltoCompAudioProcessorEditor(*this);
}

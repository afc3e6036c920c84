// The editor's state for the page: the state object, schema and preset list
// (built by the plain builders of StateObject.h from the editor's members),
// and the listen object.

#include "editor/KeltoCompAudioProcessorEditor.h"

#include "editor/StateObject.h"
#include "editor/VarHelpers.h"

juce::var KeltoCompAudioProcessorEditor::buildStateObject()
{
    const auto listen = buildListenObject();
    return ::buildStateObject(processorRef, {uiConfig, listen, currentPresetName, cleanValues});
}

juce::var KeltoCompAudioProcessorEditor::buildParameterSchema()
{
    return ::buildParameterSchema(processorRef);
}

juce::var KeltoCompAudioProcessorEditor::buildPresetList()
{
    return ::buildPresetList();
}

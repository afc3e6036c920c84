#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelto_host
{
// A plain top-level window around a plug-in's editor, as hosts give it; its
// close button ends the message loop. Message thread only.
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow(juce::AudioProcessorEditor& editor);

    void closeButtonPressed() override;
};
} // namespace kelto_host

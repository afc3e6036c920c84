#include "editor/KeltoCompAudioProcessorEditor.h"
#include "editor/VarHelpers.h"

#include <juce_core/juce_core.h>

void KeltoCompAudioProcessorEditor::handleNativeCall(const juce::Array<juce::var>& arguments,
                                                     juce::WebBrowserComponent::NativeFunctionCompletion completion)
{
    const auto wasInNativeCall = inNativeCall;
    inNativeCall = true;
    const juce::ScopeGuard restore{[this, wasInNativeCall] { inNativeCall = wasInNativeCall; }};

    juce::var reply;
    if (arguments.size() != 2)
        reply = makeErrorReply(juce::CharPointer_UTF8("\xe6\x97\xa0\xe6\x95\x88\xe8\xaf\xb7\xe6\xb1\x82"));
    else if (arguments[0].toString() == "initialize")
    {
        pageReady = true;
        reply = juce::var(true);
    }
    else
        reply = makeErrorReply(juce::CharPointer_UTF8("\xe6\x9c\xaa\xe7\x9f\xa5\xe8\xaf\xb7\xe6\xb1\x82"));

    completion(reply);
}

/*
 * Turns the editor's listening state into one object for the page. It reads the editor's listen
 * members, the feature extractor and the parameter tree, and changes none of them. Gain reduction,
 * level and mode are added only while a result exists, so the page must treat them as optional.
 */
#include "editor/KeltoCompAudioProcessorEditor.h"

#include "editor/VarHelpers.h"
#include "listen/ListenResult.h"

namespace
{
namespace Key
{
const juce::Identifier status{"status"}, progress{"progress"}, seconds{"seconds"}, target{"target"},
    hasCapture{"hasCapture"}, ready{"ready"}, applied{"applied"}, canRestore{"canRestore"}, message{"message"},
    gr{"gr"}, level{"level"}, mode{"mode"};
} // namespace Key

const juce::Identifier targetProperty{"listen_target_gr"};
constexpr double defaultTargetDb = 4.0;
} // namespace

juce::var KeltoCompAudioProcessorEditor::buildListenObject()
{
    const auto& extractor = processorRef.engineBank.featureExtractor;
    const auto& state = processorRef.apvts.state;

    // Waiting is worked out here for the reply; listenStatus itself stays "capturing" until the
    // capture arrives or is cancelled.
    const bool waiting = listenStatus == "capturing" && extractor.waitingForSignal.load();
    auto listen = makeEmptyObject();
    setObjectProperty(listen, Key::status, waiting ? juce::String("waiting") : listenStatus);
    setObjectProperty(listen, Key::progress, (double)extractor.getCaptureProgress());
    setObjectProperty(listen, Key::seconds, extractor.getCapturedSeconds());
    // A result reports the target held in its own candidate. Without one, the target last stored
    // in the tree is shown, or 4 dB if none was stored.
    if (listenResult != nullptr)
        setObjectProperty(listen, Key::target, (double)listenResult->candidate.targetGainReductionDb);
    else
        setObjectProperty(listen, Key::target, state.getProperty(targetProperty, defaultTargetDb));
    setObjectProperty(listen, Key::hasCapture, listenCapture != nullptr);
    setObjectProperty(listen, Key::ready, listenResult != nullptr && listenResult->ready);
    setObjectProperty(listen, Key::applied, listenApplied);
    setObjectProperty(listen, Key::canRestore, listenRestorePoint.isValid());
    setObjectProperty(listen, Key::message, listenResult != nullptr ? listenResult->message : listenMessage);
    if (listenResult != nullptr)
    {
        const auto& candidate = listenResult->candidate;
        setObjectProperty(listen, Key::gr, (double)candidate.gainReductionDb);
        // The level is a change, not an absolute: output at -12 dB with input at -15 dB gives 3.
        setObjectProperty(listen, Key::level, (double)(candidate.outputLevelDb - candidate.inputLevelDb));
        setObjectProperty(listen, Key::mode, candidate.mode);
    }
    return listen;
}

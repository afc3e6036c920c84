#include "EditorRounds.h"

#include "EditorWindow.h"
#include "TestSignal.h"
#include "Vst3Host.h"
#include "WindowCapture.h"

#include <iostream>
#include <optional>

namespace kelto_host
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr int editorOpenMs = 1500;
constexpr int afterDeleteMs = 200;
// Threads that the browser libraries start when they are loaded look for work
// for about ten seconds before they go to sleep for good; a round's leftovers
// have woken by then.
constexpr int lingerMs = 12000;

struct RoundFailure
{
    juce::String reason;
};

// Whether a file of this path is mapped into the process; empty where the
// process's mappings cannot be read (only Linux shows them in /proc).
std::optional<bool> isMapped(const juce::File& file)
{
    const juce::File maps("/proc/self/maps");
    if (!maps.existsAsFile())
        return std::nullopt;
    const auto path = file.getLinkedTarget().getFullPathName();
    juce::StringArray lines;
    maps.readLines(lines);
    for (const auto& line : lines)
        if (line.endsWith(" " + path))
            return true;
    return false;
}

// The module's shared object inside the bundle (Contents/<arch>-linux/<name>.so).
juce::File moduleFileOf(const juce::File& bundle)
{
    for (const auto& folder : bundle.getChildFile("Contents").findChildFiles(juce::File::findDirectories, false))
        if (folder.getFileName().endsWith("-linux"))
            return folder.getChildFile(bundle.getFileNameWithoutExtension() + ".so");
    return {};
}

juce::String runRound(const juce::File& bundle, const juce::File& module)
{
    juce::String error;
    auto instance = loadPlugin(bundle.getFullPathName(), sampleRate, blockSize, error);
    if (instance == nullptr)
        throw RoundFailure{"cannot load the plug-in: " + error};

    instance->prepareToPlay(sampleRate, blockSize);
    auto audio = makeTestSignal(channels, (int)sampleRate, sampleRate);
    processInBlocks(*instance, audio, blockSize);
    if (!allFinite(audio))
        throw RoundFailure{"non-finite output"};

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    if (editor == nullptr)
        throw RoundFailure{"the plug-in has no editor"};
    const auto size = juce::String(editor->getWidth()) + "x" + juce::String(editor->getHeight());
    {
        EditorWindow window(*editor);
        pumpMessages(editorOpenMs);
        if (window.getPeer() == nullptr)
            throw RoundFailure{"the editor window has no native window"};
    }
    editor.reset();

    instance->releaseResources();
    instance.reset();
    pumpMessages(afterDeleteMs);

    const auto mapped = isMapped(module);
    return "processed " + juce::String(audio.getNumSamples()) + " samples, editor " + size + ", " +
           (!mapped.has_value() ? "module state unknown" : *mapped ? "module still loaded" : "module unloaded");
}
} // namespace

int runEditorRounds(const juce::File& bundle, int rounds)
{
    reportXErrorsWithoutExiting();
    const auto module = moduleFileOf(bundle);
    try
    {
        for (int round = 1; round <= rounds; ++round)
            std::cout << "Round " << round << ": " << runRound(bundle, module) << std::endl;
    }
    catch (const RoundFailure& failure)
    {
        std::cout.flush();
        std::cerr << "FAILED: " << failure.reason << "\n";
        return 1;
    }

    pumpMessages(lingerMs);
    std::cout << "Rounds: " << rounds << " done, lingered " << lingerMs << " ms" << std::endl;
    return 0;
}
} // namespace kelto_host

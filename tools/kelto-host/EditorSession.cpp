/*
 * Runs one interactive session with a plug-in: loads it, applies the settings, shows its editor
 * and then obeys text commands until the message loop stops. Input lines are read on a detached
 * thread but posted to the message thread, where the command handler works on the instance, the
 * feeder and the window. Two reporters share printLine: StateReporter polls the saved state and
 * the editor's size, while GestureReporter is called back by the instance. Both hold references,
 * so they have to be gone before the editor and the instance they watch.
 */
#include "EditorSession.h"

#include "EditorWindow.h"
#include "AudioFeeder.h"
#include "StateBlock.h"
#include "Vst3Host.h"
#include "WindowCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace kelto_host
{
namespace
{
// Twenty polls a second: a value that changes and returns between two polls is not reported by
// StateReporter.
constexpr int pollIntervalMs = 50;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Lines come from the message thread and from the plug-in's callbacks.
void printLine(const juce::String& line)
{
    // One mutex for the whole process keeps lines from different threads whole, and std::endl
    // flushes each line, so a program reading through a pipe gets it at once.
    static std::mutex mutex;
    const std::scoped_lock lock(mutex);
    std::cout << line << std::endl;
}

// The parameters' values in the saved state, as a JSON object by id.
juce::var savedParameterValues(juce::AudioPluginInstance& instance)
{
    // Without a readable state block the result is an empty object rather than a void value, so
    // GestureReporter can use getDynamicObject() without a null check.
    auto values = new juce::DynamicObject();
    if (const auto xml = readStateXml(splitComponentState(getComponentState(instance)).processorBlock))
        for (const auto* param : xml->getChildWithTagNameIterator("PARAM"))
            values->setProperty(param->getStringAttribute("id"), param->getDoubleAttribute("value"));
    return juce::var(values);
}

// Watches the saved state and the editor's size, reporting each change.
class StateReporter : private juce::Timer
{
public:
    StateReporter(juce::AudioPluginInstance& pluginInstance, juce::Component& editorComponent)
        : instance(pluginInstance), editor(editorComponent)
    {
        // Reports once before the timer runs, so the starting size and config are printed at once,
        // while the parameters are only recorded as the baseline for later changes.
        report();
        startTimer(pollIntervalMs);
    }

    ~StateReporter() override { stopTimer(); }

private:
    void timerCallback() override { report(); }

    void report()
    {
        const auto size = juce::String(editor.getWidth()) + "x" + juce::String(editor.getHeight());
        if (size != lastSize)
            printLine("Size: " + (lastSize = size));

        const auto parts = splitComponentState(getComponentState(instance));
        if (const auto xml = readStateXml(parts.processorBlock))
        {
            const auto config = xml->getStringAttribute("ui_web_config");
            if (config != lastConfig)
                printLine("Config: " + (lastConfig = config));

            for (const auto* param : xml->getChildWithTagNameIterator("PARAM"))
            {
                const auto id = param->getStringAttribute("id");
                const auto value = param->getStringAttribute("value");
                // A new id gets an empty entry here, so its first value is stored silently. If
                // "-20.0" is stored and "-18.0" is read next, the line is printed; values are
                // compared as text.
                auto& last = lastValues[id];
                if (last.isNotEmpty() && last != value)
                    printLine("Param: " + id + " = " + value);
                last = value;
            }
        }
    }

    juce::AudioPluginInstance& instance;
    juce::Component& editor;
    juce::String lastSize, lastConfig;
    std::map<juce::String, juce::String> lastValues;
};

// Reports the host gestures and the parameter changes that the plug-in's
// controller announces (beginEdit, performEdit, endEdit), in the order they
// arrive, under the ids of its saved state.
class GestureReporter : private juce::AudioProcessorListener
{
public:
    explicit GestureReporter(juce::AudioPluginInstance& pluginInstance) : instance(pluginInstance)
    {
        // JUCE's plug-ins announce each parameter under a hash of its id.
        std::map<juce::uint32, juce::String> idsByHash;
        // JUCE can clear the top bit of the hash for Studio One, so both forms are entered:
        // 0x80000005 would also be found as 0x00000005. Where the top bit is already clear, both
        // forms give the same entry.
        const auto saved = savedParameterValues(instance);
        for (const auto& property : saved.getDynamicObject()->getProperties())
            for (const bool studioOneCompatible : {true, false})
                idsByHash[juce::VST3ClientExtensions::convertJuceParameterId(property.name.toString(),
                                                                             studioOneCompatible)] =
                    property.name.toString();

        for (auto* parameter : instance.getParameters())
        {
            // The display name stands in for a parameter whose hash matches no id in the saved
            // state. The hosted id is a decimal number that may exceed a signed 32-bit integer,
            // hence the 64-bit read before the cast.
            auto id = parameter->getName(64);
            if (const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                if (const auto found = idsByHash.find((juce::uint32)hosted->getParameterID().getLargeIntValue());
                    found != idsByHash.end())
                    id = found->second;
            // One entry per parameter, in the order of getParameters(), lets the callbacks use
            // their index directly.
            ids.add(id);
        }
        // Listening starts only once ids is complete, because callbacks look names up in it.
        instance.addListener(this);
    }

    ~GestureReporter() override { instance.removeListener(this); }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        printLine("Change: " + ids[index] + " = " + juce::String(value, 6));
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        printLine("Gesture: " + ids[index] + " begin");
    }

    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        printLine("Gesture: " + ids[index] + " end");
    }

    juce::AudioPluginInstance& instance;
    juce::StringArray ids;
};

// Sets a parameter from "<name>=<text>", as a host's automation does.
bool setFromAssignment(juce::AudioPluginInstance& instance, const juce::String& assignment)
{
    // Only the first "=" splits, so the text may hold others: "FET Ratio=8:1" gives "FET Ratio"
    // and "8:1". Without any "=", the whole string counts as the name, and the contains() test
    // refuses it instead of setting an empty text.
    auto* parameter = findParameter(instance, assignment.upToFirstOccurrenceOf("=", false, false).trim());
    return parameter != nullptr && assignment.contains("=") &&
           setParameterFromText(*parameter, assignment.fromFirstOccurrenceOf("=", false, false).trim());
}

// Reads commands from standard input on a thread of its own and runs them on
// the message thread; the end of the input quits.
void readCommands(std::function<void(juce::String)> run)
{
    // Detached because std::getline can block for as long as the input stays open, which would
    // hold up a join when the window's close button ends the session.
    std::thread([run = std::move(run)] {
        std::string line;
        while (std::getline(std::cin, line))
        {
            const auto command = juce::String::fromUTF8(line.c_str()).trim();
            juce::MessageManager::callAsync([run, command] { run(command); });
            // Leaves here so that the end of the input does not post a second "quit".
            if (command == "quit")
                return;
        }
        juce::MessageManager::callAsync([run] { run("quit"); });
    }).detach();
}
} // namespace

int runEditorSession(const juce::File& bundle, const juce::StringArray& settings)
{
    reportXErrorsWithoutExiting();
    juce::String error;
    auto instance = loadPlugin(bundle.getFullPathName(), sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        std::cerr << "FAILED: cannot load the plug-in: " << error << "\n";
        return 1;
    }
    // Applied before prepareToPlay and before GestureReporter listens, so the plug-in is prepared
    // with these values and setting them prints no "Change" lines.
    for (const auto& setting : settings)
        if (!setFromAssignment(*instance, setting))
        {
            std::cerr << "FAILED: cannot set " << setting << "\n";
            return 1;
        }
    instance->prepareToPlay(sampleRate, blockSize);
    pumpMessages(20);
    auto gestures = std::make_unique<GestureReporter>(*instance);
    auto feeder = std::make_unique<AudioFeeder>(*instance, sampleRate, blockSize);

    // The caller owns the editor. Declared after the instance and before the window, it is
    // destroyed between the two on an early return as well.
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "FAILED: the plug-in has no editor\n";
        return 1;
    }

    // A host without a display (a plug-in scanner, say) has no window to put
    // the editor in: it keeps the editor as made, with no window around it.
    std::unique_ptr<EditorWindow> window;
    // Stays 0 without a window; a "screenshot" command then gets a failure reason from
    // captureWindow.
    juce::uint64 windowId = 0;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        printLine("Window: none " + juce::String(editor->getWidth()) + "x" + juce::String(editor->getHeight()));
    }
    else
    {
        window = std::make_unique<EditorWindow>(*editor);
        pumpMessages(50);
        auto* peer = window->getPeer();
        if (peer == nullptr)
        {
            std::cerr << "FAILED: the editor window has no native window\n";
            return 1;
        }
        windowId = (juce::uint64)(juce::pointer_sized_uint)peer->getNativeHandle();
        printLine("Window: " + juce::String(windowId) + " " + juce::String(editor->getWidth()) + "x" +
                  juce::String(editor->getHeight()));
    }

    auto reporter = std::make_unique<StateReporter>(*instance, *editor);

    int exitCode = 0;
    readCommands([&](const juce::String& command) {
        if (command == "quit")
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        if (command.startsWith("screenshot "))
        {
            // Only the first space splits the command, so the file name may contain spaces; a
            // relative name is resolved against the working directory.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(
                command.fromFirstOccurrenceOf(" ", false, false).trim());
            juce::String captureError;
            if (captureWindow(windowId, file, captureError))
                printLine("Screenshot: " + file.getFullPathName());
            else
                printLine("Screenshot failed: " + captureError);
            return;
        }
        if (command == "state")
        {
            printLine("State: " + juce::JSON::toString(savedParameterValues(*instance), true));
            return;
        }
        if (command.startsWith("set "))
        {
            const auto assignment = command.fromFirstOccurrenceOf(" ", false, false);
            printLine((setFromAssignment(*instance, assignment) ? "Set: " : "Set failed: ") + assignment);
            return;
        }
        if (command == "feed start" || command == "feed stop")
        {
            if (command == "feed start")
                feeder->start();
            else
                feeder->stop();
            // Prints what the feeder says of itself, not what was asked for.
            printLine(juce::String("Feed: ") + (feeder->isRunning() ? "on" : "off"));
            return;
        }
        if (command.startsWith("prepare "))
        {
            // A new sample rate from the host, with the audio stopped around it.
            const auto rate = command.fromFirstOccurrenceOf(" ", false, false).getDoubleValue();
            // Text that is not a number reads as 0 and is refused by the lower bound.
            if (rate < 8000.0 || rate > 768000.0)
            {
                printLine("Prepare failed: " + command);
                return;
            }
            // The feeder's thread must be out of the audio processing before the resources go. The
            // new feeder is bound to the new rate and is not started, so feeding needs another
            // "feed start".
            feeder->stop();
            instance->releaseResources();
            feeder = std::make_unique<AudioFeeder>(*instance, rate, blockSize);
            instance->prepareToPlay(rate, blockSize);
            printLine("Prepared: " + juce::String(rate));
            return;
        }
        printLine("Unknown command: " + command);
    });

    // Blocks until "quit" or the window's close button stops the loop.
    juce::MessageManager::getInstance()->runDispatchLoop();

    // The order matters: first the audio thread ends, then the listener and the timer let go of
    // the instance and the editor, then the window that borrows the editor goes, then the editor,
    // and the instance last.
    feeder.reset();
    gestures.reset();
    reporter.reset();
    window.reset();
    editor.reset();
    instance->releaseResources();
    instance.reset();
    return exitCode;
}
} // namespace kelto_host

#include "EditorSession.h"

#include "EditorWindow.h"
#include "StateBlock.h"
#include "Vst3Host.h"
#include "WindowCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <map>
#include <thread>

namespace kelto_host
{
namespace
{
constexpr int pollIntervalMs = 50;

void printLine(const juce::String& line)
{
    std::cout << line << std::endl;
}

// Watches the saved state and the editor's size, reporting each change.
class StateReporter : private juce::Timer
{
public:
    StateReporter(juce::AudioPluginInstance& pluginInstance, juce::Component& editorComponent)
        : instance(pluginInstance), editor(editorComponent)
    {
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

// Reads commands from standard input on a thread of its own and runs them on
// the message thread; the end of the input quits.
void readCommands(std::function<void(juce::String)> run)
{
    std::thread([run = std::move(run)] {
        std::string line;
        while (std::getline(std::cin, line))
        {
            const auto command = juce::String::fromUTF8(line.c_str()).trim();
            juce::MessageManager::callAsync([run, command] { run(command); });
            if (command == "quit")
                return;
        }
        juce::MessageManager::callAsync([run] { run("quit"); });
    }).detach();
}
} // namespace

int runEditorSession(const juce::File& bundle)
{
    reportXErrorsWithoutExiting();
    juce::String error;
    auto instance = loadPlugin(bundle.getFullPathName(), 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "FAILED: cannot load the plug-in: " << error << "\n";
        return 1;
    }
    instance->prepareToPlay(48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "FAILED: the plug-in has no editor\n";
        return 1;
    }

    auto window = std::make_unique<EditorWindow>(*editor);
    pumpMessages(50);
    auto* peer = window->getPeer();
    if (peer == nullptr)
    {
        std::cerr << "FAILED: the editor window has no native window\n";
        return 1;
    }
    const auto windowId = (juce::uint64)(juce::pointer_sized_uint)peer->getNativeHandle();
    printLine("Window: " + juce::String(windowId) + " " + juce::String(editor->getWidth()) + "x" +
              juce::String(editor->getHeight()));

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
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(
                command.fromFirstOccurrenceOf(" ", false, false).trim());
            juce::String captureError;
            if (captureWindow(windowId, file, captureError))
                printLine("Screenshot: " + file.getFullPathName());
            else
                printLine("Screenshot failed: " + captureError);
            return;
        }
        printLine("Unknown command: " + command);
    });

    juce::MessageManager::getInstance()->runDispatchLoop();

    reporter.reset();
    window.reset();
    editor.reset();
    instance->releaseResources();
    instance.reset();
    return exitCode;
}
} // namespace kelto_host

#pragma once

#include "core/KeltoCompAudioProcessor.h"
#include "editor/KeltoCompAudioProcessorEditor.h"
#include "support/HeadlessDisplay.h"
#include "support/TestPlatform.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// Sets environment variables for one test and puts the old values back after.
class ScopedEnvironment
{
public:
    void set(const char* name, const juce::String& value)
    {
        if (!saved.count(name))
            saved[name] = test_platform::getVariable(name);
        test_platform::setVariable(name, value.toStdString());
    }

    ~ScopedEnvironment()
    {
        for (const auto& [name, old] : saved)
            if (old)
                test_platform::setVariable(name.c_str(), *old);
            else
                test_platform::unsetVariable(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// A real processor with a real editor, isolated from the user's own folders:
// the preferences, the settings of older versions and the user presets all
// live in a fresh temporary folder.
//
// Without a display of its own the test runs on one that cannot be opened,
// and the editor starts no browser. On a real display the browser starts
// WebKit's helper process, which a test binary cannot serve: the browser then
// shows nothing, and its pipe to the helper is closed. SIGPIPE is ignored so
// that writing to that pipe is an error the browser ignores rather than the
// end of the test. The page protocol needs no page: tests call the native
// function directly.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test_platform::ignoreBrokenPipes();
        if (noDisplaySet())
            environment.set("DISPLAY", headlessDisplay);
        root = createTemporaryFolder("kelto-editor");
        environment.set("KELTO_TEST_PREFERENCES_DIR", preferencesFolder().getFullPathName());
        environment.set("KELTO_TEST_ROAMING_DIR", root.getChildFile("roaming").getFullPathName());
        environment.set("KELTO_TEST_MUSIC_DIR", root.getChildFile("Music").getFullPathName());
        processor = std::make_unique<KeltoCompAudioProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        root.deleteRecursively();
    }

    void openEditor() { editor = std::make_unique<KeltoCompAudioProcessorEditor>(*processor); }

    juce::File preferencesFolder() const { return root.getChildFile("preferences"); }
    juce::File preferencesFile() const { return preferencesFolder().getChildFile("Kelto Comp.json"); }
    juce::File presetFolder() const
    {
        return root.getChildFile("Music").getChildFile("Kelto Comp").getChildFile("Presets");
    }

    // Calls the native function as the page does and returns its one reply.
    juce::var call(const juce::Array<juce::var>& arguments)
    {
        juce::var reply;
        int completions = 0;
        editor->handleNativeCall(arguments, [&](juce::var r) {
            reply = std::move(r);
            ++completions;
        });
        EXPECT_EQ(completions, 1);
        return reply;
    }

    juce::var request(const juce::String& command, const juce::var& payload = {})
    {
        return call({command, payload});
    }

    juce::var request(const juce::String& command, const char* payloadJson)
    {
        return call({command, juce::JSON::parse(juce::String::fromUTF8(payloadJson))});
    }

    float value(const juce::String& id) const { return processor->apvts.getRawParameterValue(id)->load(); }

    ScopedEnvironment environment;
    juce::File root;
    std::unique_ptr<KeltoCompAudioProcessor> processor;
    std::unique_ptr<KeltoCompAudioProcessorEditor> editor;
};

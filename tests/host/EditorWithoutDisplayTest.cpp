// The editor where its browser has nothing to show itself on, or cannot start:
// a host without an X display (a plug-in scanner asking whether there is an
// editor creates one), one whose display cannot be opened, and one where the
// browser's helper process cannot be started at all. The host makes the
// editor, shows it where it has a display, deletes it and must end normally,
// with SIGPIPE at its default action (SpawnedProcess sees to that): a write to
// a helper that has gone would end it.

#include "support/HeadlessDisplay.h"
#include "support/host/PluginSession.h"
#include "support/host/SpawnedProcess.h"
#include "support/host/XvfbDisplay.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int startTimeoutMs = 60000;
constexpr int exitTimeoutMs = 30000;

enum class Display
{
    unset,
    cannotBeOpened,
    ownXvfb,
};

struct Case
{
    const char* name;
    Display display;
    bool helperCannotStart; // the temporary folder where JUCE writes the helper's launcher is missing
    const char* window;     // the window id the host reports; nullptr: any
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class EditorWithoutDisplay : public ::testing::TestWithParam<Case>
{
protected:
    void TearDown() override
    {
        host.reset();
        xvfb.stop();
        root.deleteRecursively();
    }

    juce::File root = createTemporaryFolder("kelto-editor-no-display");
    XvfbDisplay xvfb;
    std::unique_ptr<SpawnedProcess> host;
};

TEST_P(EditorWithoutDisplay, TheHostMakesShowsAndDeletesTheEditorAndEndsNormally)
{
    const auto& c = GetParam();
    const auto path = [this](const char* name) { return root.getChildFile(name).getFullPathName().toStdString(); };
    std::map<std::string, std::string> variables{{"KELTO_TEST_PREFERENCES_DIR", path("preferences")},
                                                 {"KELTO_TEST_ROAMING_DIR", path("roaming")},
                                                 {"KELTO_TEST_MUSIC_DIR", path("Music")},
                                                 {"XDG_CONFIG_HOME", path("config")},
                                                 {"XDG_CACHE_HOME", path("cache")},
                                                 {"XDG_DATA_HOME", path("data")}};
    std::vector<std::string> arguments{hostTool().getFullPathName().toStdString(), "--editor",
                                       builtBundle().getFullPathName().toStdString()};
    switch (c.display)
    {
        case Display::unset:
            arguments.insert(arguments.begin(), {"env", "-u", "DISPLAY"});
            break;
        case Display::cannotBeOpened:
            variables["DISPLAY"] = headlessDisplay;
            break;
        case Display::ownXvfb:
            ASSERT_TRUE(xvfb.start()) << "Xvfb cannot be started";
            variables["DISPLAY"] = xvfb.name();
            break;
    }
    if (c.helperCannotStart)
        variables["TMPDIR"] = path("missing");

    host = std::make_unique<SpawnedProcess>();
    ASSERT_TRUE(host->start(arguments, variables));
    const auto opened = host->waitForLine([](const auto& l) { return l.rfind("Window: ", 0) == 0; }, startTimeoutMs);
    ASSERT_FALSE(opened.empty()) << "the host ended or stalled before the editor was made; exit code "
                                 << host->waitForExit(0);
    const auto parts = juce::StringArray::fromTokens(juce::String(opened), " ", "");
    if (c.window != nullptr)
    {
        EXPECT_EQ(parts[1].toStdString(), c.window) << opened;
    }
    // The editor was built through to its sizing.
    EXPECT_EQ(parts[2].toStdString(), "1100x750") << opened;
    // The editor wrote its configuration into the saved state.
    ASSERT_FALSE(host->waitForLine([](const auto& l) { return l.rfind("Config: ", 0) == 0; }, startTimeoutMs).empty())
        << "exit code " << host->waitForExit(0);

    host->writeLine("quit");
    EXPECT_EQ(host->waitForExit(exitTimeoutMs), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EditorWithoutDisplay,
    ::testing::Values(Case{"NoDisplaySet", Display::unset, false, nullptr},
                      Case{"DisplayThatCannotBeOpened", Display::cannotBeOpened, false, "none"},
                      Case{"BrowserHelperThatCannotStart", Display::ownXvfb, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

// A plug-in's whole life in a DAW session, several times in one host process:
// the test host creates an instance through JUCE's VST3 hosting, processes
// audio, opens the editor in a window of this test's own X server, closes it
// and deletes the instance, after which JUCE unloads the module; then it keeps
// its message loop running with no instance. Whatever the module or its
// browser leaves behind in the process must not take the host down.

#include "support/host/PluginSession.h"
#include "support/host/SpawnedProcess.h"
#include "support/host/XvfbDisplay.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
constexpr int rounds = 3;
constexpr int runTimeoutMs = 120000;

TEST(EditorTeardown, RoundsOfCreateProcessOpenCloseAndDeleteLeaveTheHostRunning)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb cannot be started";
    const auto root = createTemporaryFolder("kelto-editor-teardown");
    const auto path = [&root](const char* name) { return root.getChildFile(name).getFullPathName().toStdString(); };

    SpawnedProcess host;
    ASSERT_TRUE(host.start({hostTool().getFullPathName().toStdString(), "--editor-rounds",
                            std::to_string(rounds), builtBundle().getFullPathName().toStdString()},
                           {{"DISPLAY", xvfb.name()},
                            {"KELTO_TEST_PREFERENCES_DIR", path("preferences")},
                            {"KELTO_TEST_ROAMING_DIR", path("roaming")},
                            {"KELTO_TEST_MUSIC_DIR", path("Music")},
                            {"XDG_CONFIG_HOME", path("config")},
                            {"XDG_CACHE_HOME", path("cache")},
                            {"XDG_DATA_HOME", path("data")}}));
    const auto exitCode = host.waitForExit(runTimeoutMs);

    std::string output;
    int unloadedRounds = 0;
    bool finished = false;
    for (const auto& line : host.lines())
    {
        output += line + "\n";
        if (line.rfind("Round ", 0) == 0 && line.find("module unloaded") != std::string::npos)
            ++unloadedRounds;
        finished = finished || line.rfind("Rounds: " + std::to_string(rounds) + " done", 0) == 0;
    }
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(finished) << output;
    // Every round ends with the module out of the process: the next one loads it afresh.
    EXPECT_EQ(unloadedRounds, rounds) << output;

    xvfb.stop();
    root.deleteRecursively();
}
} // namespace

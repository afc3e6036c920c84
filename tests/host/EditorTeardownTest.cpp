// A plug-in's whole life in a DAW session, several times in one host process:
// the test host creates an instance through JUCE's VST3 hosting, processes
// audio, opens the editor in a window of this test's own X server, closes it
// and deletes the instance, after which JUCE unloads the module; then it keeps
// its message loop running with no instance. Whatever the module or its
// browser leaves behind in the process must not take the host down, and what
// it leaves in the user's folders must not grow with every editor opened.

#include "support/host/PluginSession.h"
#include "support/host/SpawnedProcess.h"
#include "support/host/XvfbDisplay.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int rounds = 3;
constexpr int runTimeoutMs = 120000;

// What the browser's engine keeps in a folder of its own there: WebKit's
// disk and cache-storage caches, its HSTS list, local storage and media keys.
bool holdsWebsiteData(const juce::File& folder)
{
    for (const char* name : {"WebKitCache", "CacheStorage", "hsts-storage.sqlite", "storage", "mediakeys"})
        if (folder.getChildFile(name).exists())
            return true;
    return false;
}

std::vector<std::string> websiteDataFoldersIn(const juce::File& parent)
{
    std::vector<std::string> names;
    for (const auto& folder : parent.findChildFiles(juce::File::findDirectories, false))
        if (holdsWebsiteData(folder))
            names.push_back(folder.getFileName().toStdString());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

struct RoundsRun
{
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string output;
};

// Runs the rounds in one test host with its own display and its own user folders under root.
RoundsRun runRounds(const juce::File& root)
{
    RoundsRun run;
    XvfbDisplay xvfb;
    if (!xvfb.start())
    {
        run.output = "Xvfb cannot be started";
        return run;
    }
    const auto path = [&root](const char* name) { return root.getChildFile(name).getFullPathName().toStdString(); };

    SpawnedProcess host;
    if (!host.start({hostTool().getFullPathName().toStdString(), "--editor-rounds", std::to_string(rounds),
                     builtBundle().getFullPathName().toStdString()},
                    {{"DISPLAY", xvfb.name()},
                     {"KELTO_TEST_PREFERENCES_DIR", path("preferences")},
                     {"KELTO_TEST_ROAMING_DIR", path("roaming")},
                     {"KELTO_TEST_MUSIC_DIR", path("Music")},
                     {"XDG_CONFIG_HOME", path("config")},
                     {"XDG_CACHE_HOME", path("cache")},
                     {"XDG_DATA_HOME", path("data")}}))
    {
        run.output = "the test host cannot be started";
        return run;
    }
    run.exitCode = host.waitForExit(runTimeoutMs);
    run.lines = host.lines();
    for (const auto& line : run.lines)
        run.output += line + "\n";
    xvfb.stop();
    return run;
}

TEST(EditorTeardown, RoundsOfCreateProcessOpenCloseAndDeleteLeaveTheHostRunning)
{
    const auto root = createTemporaryFolder("kelto-editor-teardown");
    const auto run = runRounds(root);

    int unloadedRounds = 0;
    bool finished = false;
    for (const auto& line : run.lines)
    {
        if (line.rfind("Round ", 0) == 0 && line.find("module unloaded") != std::string::npos)
            ++unloadedRounds;
        finished = finished || line.rfind("Rounds: " + std::to_string(rounds) + " done", 0) == 0;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(finished) << run.output;
    // Every round ends with the module out of the process: the next one loads it afresh.
    EXPECT_EQ(unloadedRounds, rounds) << run.output;

    root.deleteRecursively();
}

// Each editor's browser runs in a helper process of its own; all of them keep
// their website data in one folder, in the cache home and in the data home.
TEST(EditorTeardown, EveryEditorOpenedSharesOneWebsiteDataFolder)
{
    const auto root = createTemporaryFolder("kelto-editor-folders");
    const auto run = runRounds(root);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    for (const char* home : {"cache", "data"})
    {
        const auto found = websiteDataFoldersIn(root.getChildFile(home));
        EXPECT_LE(found.size(), 1u) << "after " << rounds << " editors, in the " << home << " home: " << joined(found);
    }

    root.deleteRecursively();
}
} // namespace

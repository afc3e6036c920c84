// The plug-in's editor as a host shows it: the test host opens the built
// module's editor in a window of an X server of this test's own (Xvfb), the
// module's WebKit browser loads the page out of the module's archive, and
// the window is driven through the X server with xdotool, as a user would.
// What the module does is read back from its saved state, as a host sees it.

#include "support/host/PluginSession.h"
#include "support/host/SpawnedProcess.h"
#include "support/host/XvfbDisplay.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include <signal.h>

namespace
{
constexpr int startTimeoutMs = 60000;
constexpr int replyTimeoutMs = 10000;
constexpr int toolTimeoutMs = 30000;

bool startsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

juce::var configOf(const std::string& line)
{
    return juce::JSON::parse(juce::String::fromUTF8(line.c_str()).fromFirstOccurrenceOf("Config: ", false, false));
}

bool scaleIs(const juce::var& config, double expected)
{
    const auto scale = config.getProperty("scale", juce::var());
    return (scale.isDouble() || scale.isInt()) && std::abs((double)scale - expected) < 1.0e-9;
}

// Distinct colours on a grid of every third pixel: a blank window has one or two.
size_t countColours(const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

// The whole of a file that reports no size, as those in /proc do.
std::string readAll(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The children of a process whose command line contains the text.
std::vector<int> childProcessesRunning(int parent, const std::string& text)
{
    std::vector<int> found;
    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        if (!entry.getFileName().containsOnly("0123456789"))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const auto stat = readAll(entry.getChildFile("stat"));
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string state;
        int parentId = 0;
        if (fields >> state >> parentId && parentId == parent &&
            readAll(entry.getChildFile("cmdline")).find(text) != std::string::npos)
            found.push_back(entry.getFileName().getIntValue());
    }
    return found;
}

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.start()) << "Xvfb cannot be started";
        display = xvfb.name();
    }

    void TearDown() override
    {
        host.reset();
        xvfb.stop();
        root.deleteRecursively();
    }

    juce::File preferencesFile() const { return root.getChildFile("preferences").getChildFile("Kelto Comp.json"); }

    void writePreferences(const char* json) const
    {
        ASSERT_TRUE(preferencesFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(preferencesFile().replaceWithText(json));
    }

    // Opens the editor; its window id and size come from the host's first line.
    void openEditor()
    {
        host = std::make_unique<SpawnedProcess>();
        const auto path = [this](const char* name) { return root.getChildFile(name).getFullPathName().toStdString(); };
        ASSERT_TRUE(host->start({hostTool().getFullPathName().toStdString(), "--editor",
                                 builtBundle().getFullPathName().toStdString()},
                                {{"DISPLAY", display},
                                 {"KELTO_TEST_PREFERENCES_DIR", path("preferences")},
                                 {"KELTO_TEST_ROAMING_DIR", path("roaming")},
                                 {"KELTO_TEST_MUSIC_DIR", path("Music")},
                                 {"XDG_CONFIG_HOME", path("config")},
                                 {"XDG_CACHE_HOME", path("cache")},
                                 {"XDG_DATA_HOME", path("data")}}));
        const auto line = host->waitForLine([](const auto& l) { return startsWith(l, "Window: "); }, startTimeoutMs);
        ASSERT_FALSE(line.empty()) << "the editor window did not open";
        const auto parts = juce::StringArray::fromTokens(juce::String(line.c_str()), " ", "");
        windowId = parts[1].toStdString();
        openedSize = parts[2].toStdString();
    }

    // Closes the editor and the host, which deletes the instance and unloads
    // the module on its way out.
    void closeEditor()
    {
        host->writeLine("quit");
        EXPECT_EQ(host->waitForExit(30000), 0) << "the host did not close the editor cleanly";
    }

    int xdotool(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "xdotool");
        return runToEnd(arguments, {{"DISPLAY", display}}, toolTimeoutMs);
    }

    void resizeWindow(int width, int height) const
    {
        ASSERT_EQ(xdotool({"windowsize", windowId, std::to_string(width), std::to_string(height)}), 0);
    }

    // The next saved configuration whose scale is the given one; void after the timeout.
    juce::var waitForScale(double scale, int timeoutMs)
    {
        const auto line = host->waitForLine(
            [scale](const auto& l) { return startsWith(l, "Config: ") && scaleIs(configOf(l), scale); }, timeoutMs);
        return line.empty() ? juce::var() : configOf(line);
    }

    // Host resizes write the scale back only once the page has called
    // "initialize"; until the page has loaded they change nothing that is
    // saved. Resizes until one is written back: the page is up and talking.
    bool waitForPageInitialize()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)startTimeoutMs;
        for (int attempt = 0; juce::Time::getMillisecondCounter() < deadline; ++attempt)
        {
            const int width = attempt % 2 == 0 ? 1000 : 990; // height 700 leaves the width to decide
            resizeWindow(width, 700);
            if (!waitForScale((double)((float)width / 1100.0f), 1500).isVoid())
                return true;
        }
        return false;
    }

    juce::File root = createTemporaryFolder("kelto-editor-window");
    XvfbDisplay xvfb;
    std::unique_ptr<SpawnedProcess> host;
    std::string display, windowId, openedSize;
};

struct OpeningCase
{
    const char* name;
    const char* preferences; // nullptr: no preferences file
    const char* size;
    double scale;
    const char* theme;
};

void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorOpening : public EditorWindow, public ::testing::WithParamInterface<OpeningCase>
{
};

TEST_P(EditorOpening, SizesTheWindowFromItsConfigurationAndSavesIt)
{
    const auto& c = GetParam();
    if (c.preferences != nullptr)
        writePreferences(c.preferences);
    openEditor();
    EXPECT_EQ(openedSize, c.size);

    const auto line = host->waitForLine([](const auto& l) { return startsWith(l, "Config: "); }, replyTimeoutMs);
    const auto config = configOf(line);
    EXPECT_TRUE(scaleIs(config, c.scale)) << line;
    EXPECT_EQ(config["theme"].toString(), c.theme) << line;
    EXPECT_EQ(config["language"].toString(), "en") << line;

    closeEditor();
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, EditorOpening,
    ::testing::Values(OpeningCase{"None", nullptr, "1100x750", 1.0, "light"},
                      OpeningCase{"ScaleAboveTheLimit", R"({"scale": 2})", "1650x1125", 1.5, "light"},
                      OpeningCase{"HistoryHidden", R"({"history": false})", "1100x444", 1.0, "light"},
                      OpeningCase{"DarkAtOnePointOneFive", R"({"scale": 1.15, "theme": "dark"})", "1265x862",
                                  1.149999976158142, "dark"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorWindow, ThePageInitializesAndTheSavedScaleFollowsHostResizes)
{
    openEditor();
    ASSERT_TRUE(waitForPageInitialize()) << "no host resize was written back: the page never sent initialize";

    resizeWindow(1265, 862); // 862 / 750 is smaller than 1265 / 1100
    const auto config = waitForScale((double)(862.0f / 750.0f), replyTimeoutMs);
    ASSERT_FALSE(config.isVoid()) << "the resize to 1265 x 862 was not written back";

    // The deferred save reaches the preferences file too.
    bool saved = false;
    for (int waited = 0; waited < replyTimeoutMs && !saved; waited += 50)
    {
        saved = scaleIs(juce::JSON::parse(preferencesFile().loadFileAsString()), (double)(862.0f / 750.0f));
        if (!saved)
            juce::Thread::sleep(50);
    }
    EXPECT_TRUE(saved) << preferencesFile().loadFileAsString();

    // A screenshot of what the window shows, kept as a test artefact. The
    // browser repaints at the new size in its own process: take shots until
    // one shows the page.
    const auto shot = juce::File(KELTO_EDITOR_ARTEFACTS).getChildFile("editor-1265x862.png");
    juce::Image image;
    size_t colourCount = 0;
    for (int attempt = 0; attempt < 20 && colourCount <= 100; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep(500);
        host->writeLine("screenshot " + shot.getFullPathName().toStdString());
        const auto reply =
            host->waitForLine([](const auto& l) { return startsWith(l, "Screenshot"); }, replyTimeoutMs);
        ASSERT_TRUE(startsWith(reply, "Screenshot: ")) << reply;
        image = juce::ImageFileFormat::loadFrom(shot);
        ASSERT_TRUE(image.isValid());
        colourCount = countColours(image);
    }
    EXPECT_EQ(image.getWidth(), 1265);
    EXPECT_EQ(image.getHeight(), 862);
    EXPECT_GT(colourCount, 100u) << "the window shows no page";

    closeEditor();
}

TEST_F(EditorWindow, ClicksOnThePageReachTheProcessor)
{
    openEditor();

    // The mode buttons sit below the header, left to right LEV, VCA, FET, Opto.
    struct Click
    {
        int x, y;
        const char* modeValue;
    };
    const auto clickAndWait = [this](const Click& click, int timeoutMs) {
        EXPECT_EQ(xdotool({"mousemove", "--window", windowId, std::to_string(click.x), std::to_string(click.y),
                           "click", "1"}),
                  0);
        const auto expected = std::string("Param: mode = ") + click.modeValue;
        return !host->waitForLine([&](const auto& l) { return startsWith(l, expected.c_str()); }, timeoutMs)
                    .empty();
    };

    // Until the page has loaded a click finds nothing to press.
    bool loaded = false;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)startTimeoutMs;
    while (!loaded && juce::Time::getMillisecondCounter() < deadline)
        loaded = clickAndWait({194, 101, "2"}, 1500);
    ASSERT_TRUE(loaded) << "clicks on FET never set the mode";

    for (const auto& click : {Click{263, 101, "3"}, Click{62, 101, "0"}, Click{128, 101, "1"}})
        EXPECT_TRUE(clickAndWait(click, replyTimeoutMs))
            << "a click at " << click.x << ", " << click.y << " did not set the mode to " << click.modeValue;

    closeEditor();
}
// JUCE asks the browser's helper process to quit when the editor closes and
// ends it with SIGTERM when it has not gone after a second and a half, as on a
// loaded machine where the helper is not run in time. Here the helper is
// stopped over the close and let go after JUCE's SIGTERM: the host must still
// close the editor and end.
TEST_F(EditorWindow, ClosesWhenTheBrowserHelperIsTooSlowToQuit)
{
    openEditor();
    const auto helpers = childProcessesRunning(host->processId(), "juce_linux_subprocess");
    ASSERT_EQ(helpers.size(), 1u) << "the browser's helper process was not found";

    ASSERT_EQ(kill(helpers[0], SIGSTOP), 0);
    host->writeLine("quit");
    juce::Thread::sleep(3000); // past JUCE's wait of 1.5 s and its SIGTERM
    ASSERT_EQ(kill(helpers[0], SIGCONT), 0);

    EXPECT_EQ(host->waitForExit(30000), 0) << "the host did not close the editor cleanly";
}
} // namespace

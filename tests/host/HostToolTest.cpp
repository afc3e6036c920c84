// The test host program run on the built bundle, as the README's main
// command runs it on the installed one.

#include "Vst3Factory.h"
#include "support/host/PluginSession.h"

namespace
{
// The outcome of one run of the tool. An exit code of -1 with no lines means that it did not start
// or did not end in time.
struct ToolRun
{
    int exitCode = -1;
    juce::StringArray lines;
};

// Runs the tool to its end and gathers standard output and standard error together, so that a
// failure message is found on either stream.
ToolRun runTool(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    // Passed as a list and not as one command string, so that a path with a space, such as "no
    // such.vst3" below, stays one argument.
    juce::StringArray command{hostTool().getFullPathName()};
    command.addArray(arguments);

    ToolRun run;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Read before waiting: a child that fills the pipe blocks until someone reads it, and would
    // never finish while the test only waited.
    const auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish(30000))
    {
        process.kill();
        return run;
    }
    run.exitCode = (int)process.getExitCode();
    run.lines.addLines(output);
    // Without empty lines, a row can be addressed by its distance from a heading, as the parameter
    // test does.
    run.lines.removeEmptyStrings();
    return run;
}

// Gives the first match, without trimming, or an empty string when there is none, which then fails
// the caller's comparison.
juce::String lineStartingWith(const ToolRun& run, const juce::String& start)
{
    for (const auto& line : run.lines)
        if (line.startsWith(start))
            return line;
    return {};
}

// The numbers of a row of the audio table, after its label.
juce::StringArray rowValues(const ToolRun& run, const juce::String& label)
{
    for (const auto& line : run.lines)
    {
        const auto trimmed = line.trimStart();
        // The rest of the line must hold numbers only. For the label "VOX" this passes over the
        // row "VOX + LEV Smooth 576 ...", which also starts with "VOX ".
        if (trimmed.startsWith(label + " ") &&
            trimmed.substring(label.length()).trimStart().containsOnly("0123456789.- "))
        {
            auto values = juce::StringArray::fromTokens(trimmed.substring(label.length()), false);
            values.removeEmptyStrings();
            return values;
        }
    }
    return {};
}

// The tool runs once on the bundle, and the tests of this suite each examine a part of that one
// output.
class HostTool : public ::testing::Test
{
public:
    static void SetUpTestSuite() { run = runTool({builtBundle().getFullPathName()}); }

protected:
    static inline ToolRun run;
};
} // namespace

TEST_F(HostTool, SucceedsOnTheBuiltBundle)
{
    EXPECT_EQ(run.exitCode, 0) << run.lines.joinIntoString("\n");
    // With no output the index is -1, for which StringArray gives an empty string, so the check
    // fails without reading out of bounds.
    EXPECT_EQ(run.lines[run.lines.size() - 1].trim(), "Result:     OK");
}

TEST_F(HostTool, PrintsTheScanLineWithBothClassIds)
{
    juce::String error;
    // The ids come from a factory read in the test process, so the tool's line is not compared
    // with its own output.
    const auto report = kelto_host::readFactory(builtBundle(), error);
    ASSERT_TRUE(report.has_value()) << error;
    ASSERT_GE(report->classes.size(), 2u);

    const auto expected = "Scan:       Kelto Comp | Kelto Audio | 0.1.17 | Fx|Dynamics | component " +
                          kelto_host::toHex(report->classes[0].plain.cid) + " | controller " +
                          kelto_host::toHex(report->classes[1].plain.cid);
    EXPECT_EQ(lineStartingWith(run, "Scan:"), expected);
}

TEST_F(HostTool, ListsEveryParameterWithItsDefault)
{
    EXPECT_EQ(lineStartingWith(run, "Parameters:"), "Parameters: 49");

    const auto first = run.lines.indexOf(lineStartingWith(run, "Parameters:"));
    ASSERT_GE(first, 0);
    // The header is at first + 1 and the 49 rows run from first + 2 to first + 50, so that last
    // line has to exist.
    ASSERT_GT(run.lines.size(), first + 50);

    // Header, then index, id, name and default per row.
    const auto compressorMode = run.lines[first + 2];
    EXPECT_TRUE(compressorMode.trim().startsWith("0 ")) << compressorMode;
    EXPECT_TRUE(compressorMode.contains("Compressor Mode")) << compressorMode;
    EXPECT_TRUE(compressorMode.trimEnd().endsWith("VCA")) << compressorMode;

    const auto bypass = run.lines[first + 2 + 48];
    EXPECT_TRUE(bypass.trim().startsWith("48 ")) << bypass;
    // The spaces between name and default are part of the match, so a change of the column width
    // shows up here.
    EXPECT_TRUE(bypass.trimEnd().endsWith("Bypass                        Off")) << bypass;
}

TEST_F(HostTool, ProcessesEveryModeWithItsLatency)
{
    // 576 samples are the 12 ms window at 48 kHz: 0.012 * 48000.
    const struct
    {
        const char* label;
        const char* latency;
    } rows[] = {{"VOX", "0"}, {"VOX + LEV Smooth", "576"}, {"VCA", "0"}, {"FET", "0"}, {"Opto", "0"}};

    for (const auto& row : rows)
    {
        const auto values = rowValues(run, row.label);
        // A value printed as "nan" or "inf" contains letters, so rowValues refuses the row and the
        // count here is 0.
        ASSERT_EQ(values.size(), 5) << row.label;
        EXPECT_EQ(values[0], row.latency) << row.label;
        EXPECT_EQ(values[1], "-3.00") << row.label; // input peak of the test signal
        for (const auto& v : values)
            EXPECT_TRUE(std::isfinite(v.getDoubleValue())) << row.label;
    }
}

TEST_F(HostTool, ReportsAnIdenticalStateRoundTrip)
{
    const auto state = lineStartingWith(run, "State:");
    EXPECT_TRUE(state.endsWith("restored on a fresh instance and saved again: identical")) << state;
}

TEST(HostToolFailures, MissingBundleFailsWithAMessage)
{
    const auto missing =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("no such.vst3");
    const auto failed = runTool({missing.getFullPathName()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(lineStartingWith(failed, "FAILED: no such bundle").isNotEmpty())
        << failed.lines.joinIntoString("\n");
}

TEST(HostToolFailures, FolderWithoutAModuleFailsWithAMessage)
{
    const juce::TemporaryFile folder(".vst3");
    // TemporaryFile only picks an unused name and creates nothing, so the folder is made here and
    // removed again at the end of the test.
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto failed = runTool({folder.getFile().getFullPathName()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(lineStartingWith(failed, "FAILED: no module binary").isNotEmpty())
        << failed.lines.joinIntoString("\n");
    folder.getFile().deleteRecursively();
}

TEST(HostToolFailures, NoArgumentPrintsUsage)
{
    const auto failed = runTool({});
    // A wrong call gives 2, which sets it apart from the 1 of a bundle that cannot be used.
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(lineStartingWith(failed, "usage: kelto-host").isNotEmpty());
}

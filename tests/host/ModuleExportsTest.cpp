// What the module leaves in its dynamic symbol table: the VST3 entry points
// and the WebKit helper's entry, nothing else. Any other exported symbol can
// bind to another module's copy of it in the same host.

#include "support/host/PluginSession.h"

#include "Vst3Factory.h"

#include <set>

TEST(ModuleExports, OnlyTheEntryPointsAreExported)
{
    const auto binary = kelto_host::findModuleBinary(builtBundle());
    ASSERT_TRUE(binary.existsAsFile()) << binary.getFullPathName();

    juce::ChildProcess nm;
    ASSERT_TRUE(nm.start(juce::StringArray{"nm", "-D", "--defined-only", "--format=posix", binary.getFullPathName()}));
    const auto listing = nm.readAllProcessOutput();
    ASSERT_EQ(nm.getExitCode(), 0u) << listing;

    std::set<juce::String> exported;
    for (const auto& line : juce::StringArray::fromLines(listing))
        if (line.isNotEmpty())
            exported.insert(line.upToFirstOccurrenceOf(" ", false, false));

    const std::set<juce::String> expected{"GetPluginFactory", "ModuleEntry", "ModuleExit", "juce_gtkWebkitMain"};
    EXPECT_EQ(exported, expected) << listing.substring(0, 4000);
}

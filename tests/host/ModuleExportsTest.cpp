// What the module exports: the VST3 entry points and, on Linux, the WebKit
// helper's entry; nothing else. Any other exported symbol can bind to another
// module's copy of it in the same host.

#include "support/host/PluginSession.h"

#include "Vst3Factory.h"

#include <set>

#if defined(_WIN32)

namespace
{
// The export directory of objdump's listing ("objdump -p"): the module's own
// name in it and the exported names.
struct ExportTable
{
    juce::String moduleName;
    std::set<juce::String> names;
};

ExportTable readExportTable(const juce::String& listing)
{
    ExportTable table;
    bool inExports = false, inNames = false;
    for (const auto& line : juce::StringArray::fromLines(listing))
    {
        const auto trimmed = line.trim();
        if (trimmed.startsWith("The Export Tables"))
            inExports = true;
        else if (inExports && table.moduleName.isEmpty() && trimmed.startsWith("Name "))
            // "Name  <address> <module name>"
            table.moduleName = trimmed.fromFirstOccurrenceOf("Name", false, false)
                                   .trim()
                                   .fromFirstOccurrenceOf(" ", false, false)
                                   .trim();
        else if (inExports && trimmed.startsWith("[Ordinal/Name Pointer] Table"))
            inNames = true;
        else if (inNames && trimmed.isEmpty())
            break;
        else if (inNames && trimmed.startsWithChar('['))
            // "[   0] GetPluginFactory"
            table.names.insert(trimmed.fromFirstOccurrenceOf("]", false, false).trim());
    }
    return table;
}
} // namespace

// The build lists the DLL's export table with objdump next to the module.
TEST(ModuleExports, OnlyTheEntryPointsAreExported)
{
    const auto binary = kelto_host::findModuleBinary(builtBundle());
    ASSERT_TRUE(binary.existsAsFile()) << binary.getFullPathName();
    const juce::File listingFile(KELTO_MODULE_EXPORTS_LISTING);
    ASSERT_TRUE(listingFile.existsAsFile()) << listingFile.getFullPathName();
    // A listing of an older build would say nothing about this one.
    ASSERT_GE(listingFile.getLastModificationTime(), binary.getLastModificationTime());

    const auto listing = listingFile.loadFileAsString();
    const auto table = readExportTable(listing);

    EXPECT_EQ(table.moduleName, binary.getFileName()) << listing.substring(0, 4000);
    const std::set<juce::String> expected{"ExitDll", "GetPluginFactory", "InitDll"};
    EXPECT_EQ(table.names, expected) << listing.substring(0, 4000);
}

#else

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

#endif

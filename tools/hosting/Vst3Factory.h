#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Reads what a VST3 module's factory reports, the way a host scan sees it:
// the module binary is opened, its entry point called, GetPluginFactory asked,
// and the module closed again.
namespace kelto_host
{
// A class ID as the 16 bytes of the factory's TUID, in memory order.
using ClassId = std::array<std::uint8_t, 16>;

// The fields of one class info record; the plain record fills only cid,
// cardinality, category and name.
struct ClassRecord
{
    ClassId cid{};
    std::int32_t cardinality = 0;
    juce::String category;
    juce::String name;
    std::uint32_t classFlags = 0;
    juce::String subCategories;
    juce::String vendor;
    juce::String version;
    juce::String sdkVersion;
};

// One class in the three forms the factory can report it.
struct FactoryClass
{
    ClassRecord plain;                  // getClassInfo
    std::optional<ClassRecord> info2;   // getClassInfo2 (IPluginFactory2)
    std::optional<ClassRecord> unicode; // getClassInfoUnicode (IPluginFactory3)
};

struct FactoryReport
{
    juce::String vendor;
    juce::String url;
    juce::String email;
    std::int32_t flags = 0;
    std::vector<FactoryClass> classes;
};

// The binary inside a bundle for this platform (Contents/<arch>-linux/<name>.so,
// Contents/x86_64-win/<name>.vst3); a plain file is its own binary.
juce::File findModuleBinary(const juce::File& bundle);

// Opens the module and reads its factory; nullopt with an error text on failure.
std::optional<FactoryReport> readFactory(const juce::File& bundle, juce::String& error);

// The 16 bytes as 32 upper-case hexadecimal digits, in byte order.
juce::String toHex(const ClassId& cid);
} // namespace kelto_host

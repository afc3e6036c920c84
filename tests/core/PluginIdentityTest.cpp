/*
 * Compares the build's JucePlugin macros and the SDK version string with the PluginIdentity
 * constants, so that neither side can change alone.
 */
#include "core/PluginIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>

// The constants that JUCE's VST3 client reports must be the product's identity.
TEST(PluginIdentity, BuildConstantsMatch)
{
    EXPECT_STREQ(JucePlugin_Name, PluginIdentity::name);
    EXPECT_STREQ(JucePlugin_Manufacturer, PluginIdentity::vendor);
    EXPECT_STREQ(JucePlugin_VersionString, PluginIdentity::version);
    EXPECT_STREQ(JucePlugin_Vst3Category, PluginIdentity::vst3SubCategories);
    EXPECT_STREQ(kVstVersionString, PluginIdentity::vst3SdkVersion);
    EXPECT_STREQ(JucePlugin_ManufacturerWebsite, "");
    EXPECT_STREQ(JucePlugin_ManufacturerEmail, "");

    // Packs four characters into one integer with the first in the top byte, as the macros hold
    // them: "ABCD" gives 0x41424344.
    const auto fourCC = [](const char* code)
    {
        return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
    };
    EXPECT_EQ(JucePlugin_ManufacturerCode, fourCC(PluginIdentity::manufacturerCode));
    EXPECT_EQ(JucePlugin_PluginCode, fourCC(PluginIdentity::pluginCode));
    EXPECT_EQ(JucePlugin_VersionCode, 0x000111);
}

#pragma once

// What the host sees of the module. The build passes the same values to
// JUCE's VST3 client (plugin/CMakeLists.txt); the tests compare the two.
namespace PluginIdentity
{
inline constexpr const char* name = "Kelto Comp";
inline constexpr const char* vendor = "Kelto Audio";
inline constexpr const char* version = "0.1.17";
inline constexpr const char* manufacturerCode = "KeAu";
inline constexpr const char* pluginCode = "KLC1";
inline constexpr const char* vst3SubCategories = "Fx|Dynamics";
inline constexpr const char* vst3SdkVersion = "VST 3.8.0";
} // namespace PluginIdentity

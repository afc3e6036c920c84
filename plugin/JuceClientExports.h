#pragma once

// Included ahead of JUCE's VST3 client source only (see CMakeLists.txt here).
// The build renames the client's GetPluginFactory to juceGetPluginFactory, and
// the module's own GetPluginFactory wraps it (Vst3FactoryExport.cpp). The VST3
// SDK marks the function for export, which would leave the renamed one in the
// module's export table beside ours (on Windows a fourth export). The mark is
// emptied here, before anything else includes the SDK's platform header.

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL

#pragma once

#include <juce_core/juce_core.h>

// kelto-host --editor-rounds N: the life of a plug-in in a DAW session, N
// times over in one process. Each round creates an instance through JUCE's
// VST3 hosting, prepares it and processes a second of audio, opens its editor
// in a window and runs the message loop while the browser starts, closes the
// editor and deletes the instance, after which JUCE unloads the module. Then
// the message loop runs on for a while with no instance, as a host goes on
// after removing a plug-in, so that anything the rounds left running in the
// process gets its chance to run. It prints, one line each:
//   Round <n>: processed <samples> samples, editor <width>x<height>, module unloaded|module still loaded|module state unknown
//   Rounds: <n> done, lingered <ms> ms
// and exits 0, or 1 with "FAILED: <reason>" on standard error.
namespace kelto_host
{
int runEditorRounds(const juce::File& bundle, int rounds);
} // namespace kelto_host

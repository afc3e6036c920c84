#pragma once

#include <juce_core/juce_core.h>

namespace kelto_host
{
// Writes what the X server shows of a window (its children included) as a PNG
// file; false with a reason when there is no display or the window cannot be read.
bool captureWindow(juce::uint64 windowId, const juce::File& file, juce::String& error);

// Replaces Xlib's default error handler, which ends the process, with one that
// reports the error and goes on, as DAWs do. Without a window manager some
// window-manager atoms do not exist yet, and JUCE's windows then ask the
// server about atom 0.
void reportXErrorsWithoutExiting();
} // namespace kelto_host

#pragma once

#include <juce_core/juce_core.h>

// Files that are read whole, such as presets, must be regular files: opening a
// FIFO waits for a writer that may never come, and a device may never end.
namespace platform
{

// True when the path names a regular file, a link to one included; false for
// folders, FIFOs, sockets, devices and paths that name nothing.
bool isRegularFile(const juce::File& file);

// Reads a regular file whole into data. False, with data empty, when the path
// is not a regular file, cannot be opened or read, or holds more than maxBytes;
// the check is made on the opened file, and opening never waits.
bool readRegularFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

} // namespace platform

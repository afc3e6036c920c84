#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

// The operating-system calls that the tests make, for POSIX systems and
// Windows alike.
namespace test_platform
{
// An environment variable of this process as the module reads it: on Windows
// the process environment (GetEnvironmentVariableW), not the C runtime's copy
// of it. Values are UTF-8.
std::optional<std::string> getVariable(const char* name);
void setVariable(const char* name, const std::string& value);
void unsetVariable(const char* name);

// Writing to a closed pipe fails with an error instead of ending the process
// (SIGPIPE); Windows has no such signal.
void ignoreBrokenPipes();

// Memory aligned to a power of two, released only by freeAligned.
void* allocateAligned(std::size_t size, std::size_t alignment);
void freeAligned(void* memory) noexcept;

// The largest resident set (on Windows the peak working set) the process has
// had so far, in bytes.
juce::int64 peakResidentBytes();

// True when this is a Windows program running under wine.
bool runsUnderWine();
} // namespace test_platform

/*
 * Implements the same set of system calls twice, for Windows and for POSIX, and the preprocessor
 * compiles one of the two. Variable names and values are UTF-8 at the interface, and the Windows
 * half converts them to and from wide characters. Memory from allocateAligned must go back through
 * freeAligned of the same half.
 */
#include "support/TestPlatform.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <malloc.h>
#include <psapi.h>

#include <vector>
#else
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#endif

namespace test_platform
{
#if defined(_WIN32)

std::optional<std::string> getVariable(const char* name)
{
    const auto nameText = juce::String::fromUTF8(name);
    const auto* wideName = nameText.toWideCharPointer();
    // A return of 0 can mean unset or empty, and only the last error tells them apart, so an older
    // error code must be cleared first.
    SetLastError(ERROR_SUCCESS);
    // Asked without a buffer, the call returns the size with the terminator: 6 for "first".
    std::vector<wchar_t> buffer(GetEnvironmentVariableW(wideName, nullptr, 0));
    if (buffer.empty())
    {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        return std::string(); // set, and empty
    }
    for (;;)
    {
        const auto length = GetEnvironmentVariableW(wideName, buffer.data(), (DWORD)buffer.size());
        // On success the length leaves out the terminator and is below the buffer's size. If the
        // value has grown since, it is the size now needed, and the loop tries again.
        if (length < buffer.size())
            return juce::String(buffer.data()).toStdString();
        buffer.resize(length);
    }
}

void setVariable(const char* name, const std::string& value)
{
    const auto nameText = juce::String::fromUTF8(name);
    const auto valueText = juce::String::fromUTF8(value.c_str());
    SetEnvironmentVariableW(nameText.toWideCharPointer(), valueText.toWideCharPointer());
}

void unsetVariable(const char* name)
{
    const auto nameText = juce::String::fromUTF8(name);
    // A null value deletes the variable, whereas an empty text would set it.
    SetEnvironmentVariableW(nameText.toWideCharPointer(), nullptr);
}

void ignoreBrokenPipes() {}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    return _aligned_malloc(size == 0 ? alignment : size, alignment);
}

void freeAligned(void* memory) noexcept
{
    _aligned_free(memory);
}

juce::int64 peakResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return (juce::int64)counters.PeakWorkingSetSize;
}

bool runsUnderWine()
{
    const auto ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

#else

std::optional<std::string> getVariable(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void setVariable(const char* name, const std::string& value)
{
    setenv(name, value.c_str(), 1);
}

void unsetVariable(const char* name)
{
    unsetenv(name);
}

void ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    // aligned_alloc wants a whole number of alignments.
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    // With an alignment of 64, size 100 is rounded to 128; size 0 stays 0 and takes 64 instead.
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void freeAligned(void* memory) noexcept
{
    std::free(memory);
}

juce::int64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes.
    return (juce::int64)usage.ru_maxrss * 1024;
}

bool runsUnderWine()
{
    return false;
}

#endif
} // namespace test_platform

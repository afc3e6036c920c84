#include "platform/UserFolders.h"

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shlobj.h>

#include <vector>

#if defined(_MSC_VER)
#pragma comment(lib, "shell32.lib")
#endif

namespace platform
{
namespace
{
juce::File systemMusicFolder()
{
    WCHAR path[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, path, CSIDL_MYMUSIC, FALSE) && path[0] != 0)
        return juce::File(juce::String(path));
    return {};
}

juce::File systemRoamingFolder()
{
    WCHAR path[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE) && path[0] != 0)
        return juce::File(juce::String(path));
    return {};
}
} // namespace

juce::String getEnvironmentValue(const char* name)
{
    // The wide name lives in this string's buffer, so the string must outlive
    // every call that reads it.
    const auto nameText = juce::String::fromUTF8(name);
    const auto* wideName = nameText.toWideCharPointer();

    // The value may grow between the size query and the read (another thread
    // sets it): a read that does not fit reports the size it needs.
    std::vector<WCHAR> buffer(GetEnvironmentVariableW(wideName, nullptr, 0));
    while (!buffer.empty())
    {
        const auto length = GetEnvironmentVariableW(wideName, buffer.data(), (DWORD)buffer.size());
        if (length == 0)
            return {};
        if (length < buffer.size())
            return juce::String(buffer.data());
        buffer.resize(length);
    }
    return {};
}

} // namespace platform

#else

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform
{
juce::String getEnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

namespace
{
// Only absolute paths: a relative one would depend on the working directory.
bool isAbsolute(const juce::String& path)
{
    return path.startsWithChar('/');
}

juce::String homePath()
{
    if (const auto home = getEnvironmentValue("HOME"); isAbsolute(home))
        return home;

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer((size_t)size);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
    {
        if (const auto dir = juce::String::fromUTF8(result->pw_dir); isAbsolute(dir))
            return dir;
    }
    return {};
}

// The path of a user-dirs entry's value ("$HOME/Music" or an absolute path,
// usually in double quotes with backslash escapes); empty when unusable.
juce::String userDirsPath(const juce::String& rawValue, const juce::String& home)
{
    auto value = rawValue.trim();
    if (value.startsWithChar('"'))
    {
        juce::String unquoted;
        bool closed = false;
        for (int i = 1; i < value.length(); ++i)
        {
            const auto c = value[i];
            if (c == '\\' && i + 1 < value.length())
            {
                unquoted << juce::String::charToString(value[++i]);
                continue;
            }
            if (c == '"')
            {
                closed = true;
                break;
            }
            unquoted << juce::String::charToString(c);
        }
        if (!closed)
            return {};
        value = unquoted;
    }

    for (const char* homeToken : {"${HOME}", "$HOME"})
    {
        if (!value.startsWith(homeToken))
            continue;
        const auto rest = value.substring((int)std::strlen(homeToken));
        if (home.isEmpty() || (rest.isNotEmpty() && !rest.startsWithChar('/')))
            return {};
        value = home + rest;
        break;
    }

    return isAbsolute(value) ? value : juce::String();
}

// $XDG_CONFIG_HOME when absolute, else ~/.config; empty without a home.
juce::String configHomePath(const juce::String& home)
{
    if (auto configHome = getEnvironmentValue("XDG_CONFIG_HOME"); isAbsolute(configHome))
        return configHome;
    return home.isEmpty() ? juce::String() : home + "/.config";
}

// The XDG_MUSIC_DIR entry of the user-dirs file; the last usable one wins, as
// when the file is sourced by a shell.
juce::String userDirsMusicPath(const juce::String& home)
{
    const auto configHome = configHomePath(home);
    if (configHome.isEmpty())
        return {};

    const auto file = juce::File(configHome).getChildFile("user-dirs.dirs");
    if (!file.existsAsFile())
        return {};

    juce::StringArray lines;
    file.readLines(lines);

    static constexpr const char* key = "XDG_MUSIC_DIR=";
    juce::String found;
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (!trimmed.startsWith(key))
            continue;
        if (const auto path = userDirsPath(trimmed.substring((int)std::strlen(key)), home); path.isNotEmpty())
            found = path;
    }
    return found;
}

juce::File systemMusicFolder()
{
    if (const auto fromEnvironment = getEnvironmentValue("XDG_MUSIC_DIR"); isAbsolute(fromEnvironment))
        return juce::File(fromEnvironment);

    const auto home = homePath();
    if (const auto fromFile = userDirsMusicPath(home); fromFile.isNotEmpty())
        return juce::File(fromFile);

    if (home.isNotEmpty())
        return juce::File(home).getChildFile("Music");
    return {};
}

juce::File systemRoamingFolder()
{
    const auto configHome = configHomePath(homePath());
    return configHome.isEmpty() ? juce::File() : juce::File(configHome);
}
} // namespace

} // namespace platform

#endif

namespace platform
{
namespace
{
// The folder that a test variable names, relative ones from the working
// folder; an empty File when the variable is unset or empty.
juce::File folderFromTestVariable(const char* name)
{
    const auto value = getEnvironmentValue(name);
    return value.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile(value);
}
} // namespace

juce::File getUserMusicFolder()
{
    if (const auto fromTest = folderFromTestVariable("KELTO_TEST_MUSIC_DIR"); fromTest != juce::File())
        return fromTest;
    return systemMusicFolder();
}

juce::File getRoamingAppDataFolder()
{
    if (const auto fromTest = folderFromTestVariable("KELTO_TEST_ROAMING_DIR"); fromTest != juce::File())
        return fromTest;
    return systemRoamingFolder();
}

} // namespace platform

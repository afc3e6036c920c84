#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user preferences file that carries the editor's user-interface
// settings from one plug-in instance (and host process) to the next. A save
// merges only the keys that changed since this store last loaded or saved into
// what the file holds then, under a lock shared between processes, so two open
// editors do not undo each other's settings. Message thread only.
class UiPreferencesStore
{
public:
    // The file is folder / name + ".json"; an empty folder selects getDefaultFolder.
    // Reads nothing.
    UiPreferencesStore(const juce::String& name, const juce::File& folder);

    // The defaults with every valid value of the file laid over them.
    juce::var load(const juce::var& defaults);

    // Writes the configuration's changed valid keys into the file; true when
    // nothing needed writing or the write succeeded, false when the lock could
    // not be had within 100 ms or the file could not be written.
    bool save(const juce::var& configuration);

    // A new object with only the valid properties of value, in their order.
    static juce::var sanitize(const juce::var& value);

    // Whether a key may be stored with this value.
    static bool isValid(const juce::String& key, const juce::var& value);

    // The parsed file; void when it is missing, too large, nested too deep or
    // not JSON.
    juce::var readFile() const;

    // $KELTO_TEST_PREFERENCES_DIR when set and not empty, else the roaming
    // application-data folder's "Application Support/Kelto Audio/Preferences".
    static juce::File getDefaultFolder();

    const juce::File& getFile() const noexcept { return file; }

    // A file larger than this counts as empty.
    static constexpr juce::int64 maxFileBytes = 32768;
    static constexpr int lockTimeoutMs = 100;

private:
    juce::File file;
    juce::InterProcessLock lock;
    juce::var cached;
};

// The settings file of older versions of the plug-in, opened read-only by the
// editor for the keys that the plug-in state lacks. It lies in the folder
// "Kelto Comp" of the roaming application-data folder as "Kelto Comp.settings".
juce::PropertiesFile::Options makeOldSettingsOptions();
juce::File getOldSettingsFile();

// The settings file of older versions opened read-only, or null when there is
// none or its XML is one that the state reader refuses: JUCE's properties file
// parses the file with none of those checks, so a document type, an
// instruction followed by text or deep nesting would hang or crash the editor.
std::unique_ptr<juce::PropertiesFile> openOldSettings();

// Multi-line JSON with at most 15 decimal places: the preferences file's
// layout, also used to compare values.
juce::String toMultiLineJson(const juce::var& value);

#include "core/UserPresets.h"

#include "core/ParameterState.h"
#include "core/StateMigration.h"
#include "core/StateXml.h"
#include "platform/UserFolders.h"

namespace
{
const juce::String presetExtension{".comppreset"};

// A preset file is a few kilobytes; a file this large is not one and is not
// read into memory.
constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

const juce::Identifier presetNameAttribute{"presetName"};

// The file of the preset name, or an empty File when there is no folder or
// the name would lead out of it.
juce::File presetFile(const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty())
        return {};
    const auto file = folder.getChildFile(name + presetExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}
} // namespace

juce::File getPresetDirectory()
{
    const auto music = platform::getUserMusicFolder();
    if (music == juce::File())
        return {};

    const auto folder = music.getChildFile("Kelto Comp").getChildFile("Presets");
    if (!folder.exists())
        (void)folder.createDirectory();
    return folder;
}

bool saveUserPreset(const juce::String& name, juce::AudioProcessorValueTreeState& state)
{
    const auto file = presetFile(getPresetDirectory(), name);
    // Writing over a folder of that name would remove the folder.
    if (file == juce::File() || file.isDirectory())
        return false;

    const auto xml = state.copyState().createXml();
    if (xml == nullptr)
        return false;

    xml->setAttribute(presetNameAttribute, name);
    return xml->writeTo(file);
}

bool loadUserPreset(const juce::String& name, juce::AudioProcessorValueTreeState& state)
{
    const auto file = presetFile(getPresetDirectory(), name);
    if (file == juce::File() || !file.existsAsFile())
        return false;

    juce::FileInputStream input(file);
    if (!input.openedOk())
        return false;

    juce::MemoryBlock data;
    input.readIntoMemoryBlock(data, (juce::pointer_sized_int)(maxPresetFileBytes + 1));
    if (data.isEmpty() || (juce::int64)data.getSize() > maxPresetFileBytes)
        return false;

    // Parsed from text, so that nothing the document names is read from disk.
    const auto xml = parseStateXml(juce::String::createStringFromData(data.getData(), (int)data.getSize()));
    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid() || !tree.hasType(state.state.getType()))
        return false;

    tree = migrateLegacyState(tree);
    replaceParameterState(state, tree);
    return true;
}

juce::StringArray listUserPresets()
{
    juce::StringArray names;
    const auto folder = getPresetDirectory();
    if (folder == juce::File() || !folder.isDirectory())
        return names;

    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*" + presetExtension, juce::File::findFiles))
        names.add(entry.getFile().getFileNameWithoutExtension());
    return names;
}

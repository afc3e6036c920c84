#include "core/UserPresets.h"

#include "core/ParameterState.h"
#include "core/StateMigration.h"
#include "core/StateXml.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"

namespace
{
const juce::String presetExtension{".comppreset"};

// A preset file is a few kilobytes; a file this large is not one and is not
// read into memory.
constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

const juce::Identifier presetNameAttribute{"presetName"};

// The file of the preset name, or an empty File when there is no folder or
// the name would lead out of it. The path is joined by hand: getChildFile
// reads a name that starts with "~" as a home folder.
juce::File presetFile(const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty())
        return {};
    const juce::File file(juce::File::addTrailingSeparator(folder.getFullPathName()) + name +
                          presetExtension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

// A file beside the preset file that does not exist yet, named the way JUCE
// names the temporary file of a write (and joined by hand, as above).
juce::File temporarySibling(const juce::File& file)
{
    const auto stem = juce::File::addTrailingSeparator(file.getParentDirectory().getFullPathName()) +
                      file.getFileNameWithoutExtension() + "_temp";
    for (;;)
    {
        const juce::File candidate(stem +
                                   juce::String::toHexString(juce::Random::getSystemRandom().nextInt()) +
                                   file.getFileExtension());
        if (!candidate.exists())
            return candidate;
    }
}

// Writes the document to a temporary file beside the file, then puts it in
// the file's place, as XmlElement::writeTo does.
bool writeDocument(const juce::XmlElement& xml, const juce::File& file)
{
    const juce::TemporaryFile temporary(file, temporarySibling(file));
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return false;
        xml.writeTo(out);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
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
    return writeDocument(*xml, file);
}

bool loadUserPreset(const juce::String& name, juce::AudioProcessorValueTreeState& state)
{
    // Only a regular file is read: a FIFO of that name would block the read.
    juce::MemoryBlock data;
    if (!platform::readRegularFile(presetFile(getPresetDirectory(), name), maxPresetFileBytes, data) ||
        data.isEmpty())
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

    // Only regular files: what else is not a folder (a FIFO, a socket, a
    // device) cannot be loaded.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*" + presetExtension, juce::File::findFiles))
        if (platform::isRegularFile(entry.getFile()))
            names.add(entry.getFile().getFileNameWithoutExtension());
    return names;
}

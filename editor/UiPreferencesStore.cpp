/*
 * Keeps interface preferences in a JSON file shared by several editors, and opens the older
 * settings file once its contents pass a check. isValid is the gate in both directions: unknown
 * keys and values out of range are neither taken from the preferences file nor written to it. load
 * records a baseline in cached; save compares against it, lays only the differences over the
 * file's current contents and then moves the baseline. A save before any load treats every valid
 * key as changed.
 */
#include "editor/UiPreferencesStore.h"

#include "core/StateXml.h"
#include "editor/GuardedJson.h"
#include "editor/VarHelpers.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <cstring>

namespace
{
bool isNumber(const juce::var& value)
{
    return isFiniteNumber(value);
}

bool isNumberIn(const juce::var& value, double low, double high)
{
    return isNumber(value) && (double)value >= low && (double)value <= high;
}

// Exact comparison is enough, because the allowed values are whole numbers, which a double holds
// exactly.
bool isNumberOneOf(const juce::var& value, std::initializer_list<double> allowed)
{
    if (!isNumber(value))
        return false;
    for (const auto a : allowed)
        if ((double)value == a)
            return true;
    return false;
}

// 2 and 2.0 both pass, 2.5 does not.
bool isWholeNumberIn(const juce::var& value, double low, double high)
{
    return isNumberIn(value, low, high) && std::floor((double)value) == (double)value;
}

bool isTextOneOf(const juce::var& value, std::initializer_list<const char*> allowed)
{
    // A number or boolean is compared by its text, which is digits and matches none of the words
    // listed below.
    const auto text = value.toString();
    for (const auto* a : allowed)
        if (text == a)
            return true;
    return false;
}

// One unknown name or one value that is not a boolean refuses the whole object: {"input": true}
// passes, {"input": 1} does not. An empty object passes.
bool isLayers(const juce::var& value)
{
    if (!isJsonObject(value))
        return false;
    for (const auto& property : value.getDynamicObject()->getProperties())
    {
        if (!isTextOneOf(property.name.toString(), {"input", "output", "gr", "in", "out"}))
            return false;
        if (!property.value.isBool())
            return false;
    }
    return true;
}

bool isTextKeyOneOf(const juce::String& key, std::initializer_list<const char*> keys)
{
    for (const auto* k : keys)
        if (key == k)
            return true;
    return false;
}

juce::var copyObject(const juce::var& value)
{
    // Cloned because copies of a var share their object, and load goes on to change the result.
    return isJsonObject(value) ? value.clone() : makeEmptyObject();
}
} // namespace

juce::String toMultiLineJson(const juce::var& value)
{
    return juce::JSON::toString(value, juce::JSON::FormatOptions{}
                                           .withSpacing(juce::JSON::Spacing::multiLine)
                                           .withMaxDecimalPlaces(15));
}

// The lock's name leaves out the folder, so stores of the same name wait for each other even in
// different folders. Constructing the lock does not take it.
UiPreferencesStore::UiPreferencesStore(const juce::String& name, const juce::File& folder)
    : file((folder == juce::File() ? getDefaultFolder() : folder).getChildFile(name + ".json")),
      lock("KeltoUiPreferences-" + name)
{
}

juce::File UiPreferencesStore::getDefaultFolder()
{
    // A relative path is resolved against the working directory; an absolute one is used as it
    // stands.
    if (const auto fromEnvironment = platform::getEnvironmentValue("KELTO_TEST_PREFERENCES_DIR");
        fromEnvironment.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(fromEnvironment);

    const auto roaming = platform::getRoamingAppDataFolder();
    if (roaming == juce::File())
        return {};
    return roaming.getChildFile("Application Support").getChildFile("Kelto Audio").getChildFile("Preferences");
}

bool UiPreferencesStore::isValid(const juce::String& key, const juce::var& value)
{
    if (key == "theme")
        return isTextOneOf(value, {"light", "dark"});
    if (key == "language")
        return isTextOneOf(value, {"en", "zh"});
    if (isTextKeyOneOf(key, {"tips", "tooltipLanguage"}))
        return isTextOneOf(value, {"en", "zh", "follow", "auto", "off"});
    if (key == "view")
        return isTextOneOf(value, {"dry", "wet", "overlay"});
    if (isTextKeyOneOf(key, {"history", "spectrum", "spectrumPre", "spectrumPost", "spectrumGrab",
                             "visualsEnabled", "outputLink"}))
        return value.isBool();
    if (key == "range")
        return isTextOneOf(value, {"auto"}) || isNumberOneOf(value, {12.0, 24.0, 30.0});
    if (isTextKeyOneOf(key, {"scale", "uiScale"}))
        return isNumberIn(value, 0.5, 2.0);
    if (key == "width")
        return isNumberIn(value, 720.0, 1920.0);
    if (key == "height")
        return isNumberIn(value, 620.0, 1440.0);
    if (key == "layoutVersion")
        return isNumberOneOf(value, {2.0});
    if (key == "spectrumRange")
        return isNumberOneOf(value, {60.0, 90.0, 120.0});
    if (key == "spectrumResolution")
        return isWholeNumberIn(value, 0.0, 3.0);
    if (key == "spectrumSpeed")
        return isWholeNumberIn(value, 0.0, 2.0);
    if (key == "spectrumTilt")
        return isNumberIn(value, 0.0, 6.0);
    // Zero is refused but 60 is allowed, which isNumberIn, with both its bounds included, could
    // not express.
    if (key == "grRange")
        return isNumber(value) && (double)value > 0.0 && (double)value <= 60.0;
    if (key == "levelRange")
        return isNumberOneOf(value, {30.0, 60.0});
    if (key == "layers")
        return isLayers(value);
    // A new setting needs a rule above, or it is silently dropped on load and on save.
    return false;
}

juce::var UiPreferencesStore::sanitize(const juce::var& value)
{
    auto result = makeEmptyObject();
    if (isJsonObject(value))
        for (const auto& property : value.getDynamicObject()->getProperties())
            if (isValid(property.name.toString(), property.value))
                setObjectProperty(result, property.name, property.value.clone());
    return result;
}

juce::var UiPreferencesStore::readFile() const
{
    // Tested before reading, so that an oversized file is never brought into memory. A file of
    // exactly the limit is still read.
    if (file.getSize() > maxFileBytes)
        return {};
    if (!file.existsAsFile())
        return {};
    // Valid JSON may still be an array or a plain value, so callers check for an object.
    return GuardedJson::parse(file.loadFileAsString());
}

juce::var UiPreferencesStore::load(const juce::var& defaults)
{
    // Defaults are kept even where isValid would refuse them. An invalid value in the file leaves
    // the default standing: a width of 500 lies below 720 and is ignored.
    auto result = copyObject(defaults);
    const auto current = readFile();
    if (isJsonObject(current))
        for (const auto& property : current.getDynamicObject()->getProperties())
            if (isValid(property.name.toString(), property.value))
                setObjectProperty(result, property.name, property.value.clone());

    // The baseline includes the defaults, so a default that the file lacks does not count as a
    // change in the next save.
    cached = sanitize(result);
    return result;
}

bool UiPreferencesStore::save(const juce::var& configuration)
{
    const auto candidate = sanitize(configuration);

    // Collects new and altered keys only. A key missing from the configuration is no change, and
    // its value stays in the file.
    auto changes = makeEmptyObject();
    for (const auto& property : candidate.getDynamicObject()->getProperties())
    {
        const auto* before = isJsonObject(cached) ? cached.getDynamicObject()->getProperties().getVarPointer(property.name)
                                                  : nullptr;
        // Compared as text because two vars holding objects are equal only when they share the
        // same object, so a cloned "layers" would always look changed.
        if (before == nullptr || toMultiLineJson(*before) != toMultiLineJson(property.value))
            setObjectProperty(changes, property.name, property.value);
    }

    // A missing file is written even when nothing changed.
    if (changes.getDynamicObject()->getProperties().isEmpty() && file.existsAsFile())
        return true;

    // Failing here leaves cached as it was, so the same changes are found again by the next save.
    if (!lock.enter(lockTimeoutMs))
        return false;

    // Read again under the lock, since another editor may have saved meanwhile. If this one
    // changed scale to 1.25 and the other set theme to "dark", the merged file holds both. A file
    // that is no JSON object is replaced by the whole candidate.
    const auto current = readFile();
    auto merged = isJsonObject(current) ? sanitize(current) : candidate.clone();
    for (const auto& property : changes.getDynamicObject()->getProperties())
        setObjectProperty(merged, property.name, property.value);

    bool written = false;
    if (file.getParentDirectory().createDirectory())
    {
        // Writing beside the target and then replacing it keeps the old file whole if writing
        // fails. The inner block closes the stream before the replacement.
        juce::TemporaryFile temporary(file);
        {
            juce::FileOutputStream out(temporary.getFile());
            written = out.openedOk() && out.writeText(toMultiLineJson(merged), false, false, nullptr);
            // Flushed before the status is read, so that an error in writing buffered data, such
            // as a full disk, is noticed.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        written = written && temporary.overwriteTargetFileWithTemporary();
    }

    // The baseline becomes this editor's own values, not the merged ones, so settings saved by
    // another editor are not mistaken for changes made here.
    if (written)
        cached = candidate;
    lock.exit();
    return written;
}

// Used both to build the path and to open the file, so the two cannot disagree.
juce::PropertiesFile::Options makeOldSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kelto Comp";
    options.filenameSuffix = ".settings";
    options.folderName = "Kelto Comp";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::File getOldSettingsFile()
{
    // JUCE's own default for this file on Linux is a folder in the home
    // directory; the file belongs beside the other roaming application data.
    const auto roaming = platform::getRoamingAppDataFolder();
    if (roaming == juce::File())
        return {};
    const auto options = makeOldSettingsOptions();
    return roaming.getChildFile(options.folderName).getChildFile(options.applicationName + options.filenameSuffix);
}

std::unique_ptr<juce::PropertiesFile> openOldSettings()
{
    const auto file = getOldSettingsFile();
    // The size limit comes before loading and also keeps the later cast to int in range.
    if (!file.existsAsFile() || file.getSize() > (juce::int64)maxStateXmlBytes)
        return nullptr;

    // JUCE reads a file that begins with its binary format's marks as binary,
    // anything else as XML.
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return nullptr;
    const auto* bytes = static_cast<const char*>(data.getData());
    // The length is tested first, so that memcmp never reads past a shorter file. Binary files
    // skip the XML check.
    const bool binary =
        data.getSize() >= 4 && (std::memcmp(bytes, "PROP", 4) == 0 || std::memcmp(bytes, "CPRP", 4) == 0);
    if (!binary && !isSafeStateXml(juce::String::createStringFromData(data.getData(), (int)data.getSize())))
        return nullptr;

    // The constructor parses the file at once, so the check has to be finished before this point.
    return std::make_unique<juce::PropertiesFile>(file, makeOldSettingsOptions());
}

/*
 * Tests the preferences file that editor instances share, from the rules for single values to
 * saves from two processes at once. A store is loaded first and saved later: the load lays the
 * file's valid values over the defaults, and the save writes what has changed since into whatever
 * the file holds by then. Unusable files leave the defaults and are replaced by the next save. The
 * last part covers the choice of folder and the settings file of older versions, which is opened
 * only after a check of its XML.
 */
#include "editor/UiPreferencesStore.h"

#include "editor/VarHelpers.h"
#include "support/HostileXml.h"
#include "support/unit/ScopedVariable.h"
#include "support/unit/SmallStack.h"
#include "support/unit/TemporaryFolder.h"
#include "support/unit/WaitForFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace
{
juce::var parse(const char* json)
{
    // fromString also takes bare values such as 1 or "dark", which the validation table needs;
    // JSON::parse on a string accepts only an object or an array.
    return juce::JSON::fromString(juce::String::fromUTF8(json));
}

// Gives an empty list for anything that is not an object, so a test can use it without checking
// the type first.
juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add(property.name.toString());
    return keys;
}

// Every test has its own folder and store name, so that parallel tests share
// neither the file nor the inter-process lock.
class PreferencesFolder : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // Each call gives a store with its own memory of what it loaded, on the same file. Two of them
    // behave like two editor instances.
    UiPreferencesStore makeStore() const { return UiPreferencesStore(name, folder); }
    juce::File file() const { return folder.getChildFile(name + ".json"); }
    // Writes UTF-8 without a byte order mark and leaves line ends as they are, so the file holds
    // just the given text.
    void writeFile(const juce::String& text) const { ASSERT_TRUE(file().replaceWithText(text, false, false, nullptr)); }
    // A missing or unreadable file gives a void var, which then fails the comparisons made with
    // it.
    juce::var fileContent() const { return juce::JSON::parse(file().loadFileAsString()); }

    juce::File folder = createTemporaryFolder("kelto-preferences");
    juce::String name = "Kelto Comp Test " + juce::Uuid().toString();
};

struct ValidationCase
{
    const char* key;
    const char* json;
    bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValidationCase. It makes a failure show the key and value instead of raw bytes.
void PrintTo(const ValidationCase& c, std::ostream* os)
{
    *os << c.key << " = " << c.json;
}

class Validation : public ::testing::TestWithParam<ValidationCase>
{
};

TEST_P(Validation, FollowsTheKeyTable)
{
    const auto& c = GetParam();
    EXPECT_EQ(UiPreferencesStore::isValid(c.key, parse(c.json)), c.valid);
}

// Limits are tested on the value and just past it: scale takes 0.5 and 2 but not 0.49 or 2.01.
// Numbers count by value, so 30.0 is a valid range, while "24" in quotes is not. Keys and words
// are case-sensitive. In "layers", one unknown name or one value that is not a boolean makes the
// whole object invalid.
INSTANTIATE_TEST_SUITE_P(
    Keys, Validation,
    ::testing::Values(
        ValidationCase{"theme", R"("light")", true}, ValidationCase{"theme", R"("dark")", true},
        ValidationCase{"theme", R"("Dark")", false}, ValidationCase{"theme", "1", false},
        ValidationCase{"Theme", R"("dark")", false}, ValidationCase{"language", R"("zh")", true},
        ValidationCase{"language", R"("fr")", false}, ValidationCase{"tips", R"("auto")", true},
        ValidationCase{"tips", R"("off")", true}, ValidationCase{"tips", R"("none")", false},
        ValidationCase{"tooltipLanguage", R"("follow")", true}, ValidationCase{"view", R"("overlay")", true},
        ValidationCase{"view", R"("mix")", false}, ValidationCase{"history", "true", true},
        ValidationCase{"history", R"("true")", false}, ValidationCase{"history", "1", false},
        ValidationCase{"outputLink", "false", true}, ValidationCase{"spectrumGrab", "true", true},
        ValidationCase{"range", R"("auto")", true}, ValidationCase{"range", "24", true},
        ValidationCase{"range", "30.0", true}, ValidationCase{"range", "25", false},
        ValidationCase{"range", R"("24")", false}, ValidationCase{"scale", "0.5", true},
        ValidationCase{"scale", "2", true}, ValidationCase{"scale", "2.01", false},
        ValidationCase{"scale", "0.49", false}, ValidationCase{"scale", R"("1")", false},
        ValidationCase{"scale", "true", false}, ValidationCase{"uiScale", "1.25", true},
        ValidationCase{"width", "720", true}, ValidationCase{"width", "1920", true},
        ValidationCase{"width", "719", false}, ValidationCase{"height", "620", true},
        ValidationCase{"height", "1441", false}, ValidationCase{"layoutVersion", "2", true},
        ValidationCase{"layoutVersion", "3", false}, ValidationCase{"spectrumRange", "90", true},
        ValidationCase{"spectrumRange", "100", false}, ValidationCase{"spectrumResolution", "2", true},
        ValidationCase{"spectrumResolution", "2.5", false}, ValidationCase{"spectrumResolution", "4", false},
        ValidationCase{"spectrumSpeed", "0", true}, ValidationCase{"spectrumSpeed", "3", false},
        ValidationCase{"spectrumTilt", "6", true}, ValidationCase{"spectrumTilt", "6.5", false},
        ValidationCase{"grRange", "0", false}, ValidationCase{"grRange", "0.5", true},
        ValidationCase{"grRange", "60", true}, ValidationCase{"grRange", "60.5", false},
        ValidationCase{"levelRange", "30", true}, ValidationCase{"levelRange", "45", false},
        ValidationCase{"layers", R"({"input": true, "gr": false})", true},
        ValidationCase{"layers", R"({"in": false, "out": true, "output": true})", true},
        ValidationCase{"layers", "{}", true}, ValidationCase{"layers", R"({"input": 1})", false},
        ValidationCase{"layers", R"({"lufs": true})", false}, ValidationCase{"layers", "[true]", false},
        ValidationCase{"layers", "true", false}, ValidationCase{"unknown", "1", false}));

// JSON has no way to write these values, so they are passed directly and not through the table.
// NaN needs its own check because every ordered comparison with it is false, so a test for "too
// small or too large" would let it through.
TEST(ValidationNumbers, NonFiniteValuesAreNeverValid)
{
    for (const auto* key : {"scale", "width", "grRange", "spectrumTilt", "range"})
    {
        EXPECT_FALSE(UiPreferencesStore::isValid(key, std::numeric_limits<double>::quiet_NaN())) << key;
        EXPECT_FALSE(UiPreferencesStore::isValid(key, std::numeric_limits<double>::infinity())) << key;
    }
    // A whole number may arrive as a 64-bit integer as well as an int or a double; the type must
    // not decide.
    EXPECT_TRUE(UiPreferencesStore::isValid("width", (juce::int64)800));
}

TEST(Sanitize, KeepsOnlyValidPropertiesInTheirOrder)
{
    const auto clean = UiPreferencesStore::sanitize(
        parse(R"({"width": 800, "scale": 3, "language": "zh", "extra": 1, "history": false})"));
    // "scale" is out of range and "extra" is unknown; the others keep their relative order.
    EXPECT_EQ(keysOf(clean), juce::StringArray({"width", "language", "history"}));
    // An array yields no keys, even though the object inside it would be valid.
    EXPECT_EQ(keysOf(UiPreferencesStore::sanitize(parse(R"([{"language": "zh"}])"))), juce::StringArray());
}

TEST_F(PreferencesFolder, LoadLaysTheFilesValidValuesOverTheDefaults)
{
    writeFile(R"({"language": "zh", "scale": 3, "width": 800, "bogus": true, "history": "no"})");
    auto store = makeStore();
    const auto loaded = store.load(parse(R"({"language": "en", "scale": 1.0, "history": true, "grRange": 99})"));

    EXPECT_EQ(loaded["language"].toString(), "zh");
    // The file's 3 is above the limit of 2, so the default shows through.
    EXPECT_EQ((double)loaded["scale"], 1.0);
    EXPECT_EQ((int)loaded["width"], 800);
    EXPECT_TRUE((bool)loaded["history"]);
    // The defaults' keys stay, valid or not; the file's unknown key does not come in.
    EXPECT_EQ((int)loaded["grRange"], 99);
    EXPECT_FALSE(loaded.hasProperty("bogus"));
    // The defaults' keys keep their places, also where the file changed the value; "width", which
    // only the file has, goes to the end.
    EXPECT_EQ(keysOf(loaded), juce::StringArray({"language", "scale", "history", "grRange", "width"}));
}

TEST_F(PreferencesFolder, TheNextSaveDropsWhatTheFileHeldInvalidly)
{
    writeFile(R"({"language": "zh", "scale": 3, "width": 800, "bogus": true, "tips": 1, "layers": [true]})");
    auto store = makeStore();
    const auto loaded = store.load(parse(R"({"theme": "light"})"));
    // Copies of a juce::var share one DynamicObject. Without clone() the edit below would change
    // loaded as well.
    auto changed = loaded.clone();
    setObjectProperty(changed, "theme", "dark");
    ASSERT_TRUE(store.save(changed));

    const auto written = fileContent();
    // Just the theme was changed, yet the invalid entries are gone: the save keeps only the valid
    // part of the file it merges into. The file's own keys come first, the change after them.
    EXPECT_EQ(keysOf(written), juce::StringArray({"language", "width", "theme"}));
    EXPECT_EQ(written["theme"].toString(), "dark");
}

struct BadFileCase
{
    const char* name;
    // A std::string and not a C string, because one of the contents has a zero byte in it.
    std::string content;
};

// Prints the name alone: the contents can be binary or tens of thousands of characters long.
void PrintTo(const BadFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadFile : public PreferencesFolder, public ::testing::WithParamInterface<BadFileCase>
{
};

TEST_P(BadFile, LeavesTheDefaultsAndIsReplacedByTheNextSave)
{
    // Written as raw bytes, so that no text conversion alters the broken content.
    ASSERT_TRUE(file().replaceWithData(GetParam().content.data(), GetParam().content.size()));
    auto store = makeStore();
    const auto defaults = parse(R"({"language": "en", "scale": 1.0})");
    const auto loaded = store.load(defaults);
    EXPECT_EQ(juce::JSON::toString(loaded), juce::JSON::toString(defaults));

    auto changed = loaded.clone();
    setObjectProperty(changed, "theme", "dark");
    ASSERT_TRUE(store.save(changed));
    // With nothing usable in the file, the whole configuration is written and not just the changed
    // theme.
    EXPECT_EQ(juce::JSON::toString(fileContent()),
              juce::JSON::toString(parse(R"({"language": "en", "scale": 1.0, "theme": "dark"})")));
}

// Valid JSON of 18 characters, padded with 32751 spaces to one byte over the limit of 32768. Its
// size is therefore the only reason to refuse it.
std::string oversized()
{
    std::string text = R"({"language": "zh"})";
    text.append(32769 - text.size(), ' ');
    return text;
}

// BinaryGarbage gives its length, 20, because the constructor would otherwise stop at the zero
// byte: 3 bytes in front and 17 of JSON. DeeplyNested stays below the size limit, so it is the
// depth that has to be noticed.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    ::testing::Values(BadFileCase{"NotJson", "language = zh"}, BadFileCase{"Empty", ""},
                      BadFileCase{"TopLevelArray", R"([{"language": "zh"}])"},
                      BadFileCase{"TopLevelNumber", "42"}, BadFileCase{"OneByteTooLarge", oversized()},
                      BadFileCase{"Truncated", R"({"language": "zh", "sca)"},
                      BadFileCase{"DeeplyNested", std::string(30000, '[')},
                      BadFileCase{"BinaryGarbage", std::string("\xff\xfe\x00{\"language\":\"zh\"}", 20)}),
    [](const auto& info) { return std::string(info.param.name); });

// JUCE's reader takes strings in single quotes too: a double quote inside one
// must not hide the brackets after it from the depth check.
TEST_F(PreferencesFolder, DeepNestingBehindAQuotedQuoteIsNeverRead)
{
    // Covers both ways round: a double quote inside single quotes, and a single quote inside
    // double quotes.
    for (const auto* opening : {"{\"language\": \"zh\", \"a\": ['\"', ", "{\"language\": \"zh\", \"a\": [\"'\", "})
    {
        // 30000 brackets and the short opening stay under 32768 bytes, so the size check cannot be
        // what refuses the file.
        writeFile(opening + juce::String::repeatedString("[", 30000));
        auto store = makeStore();
        juce::var read, loaded;
        // Both ways of reading run on the small stack, where following the brackets by recursion
        // would overflow.
        runOnSmallStack([&] {
            read = store.readFile();
            loaded = store.load(parse(R"({"language": "en"})"));
        });
        // readFile reports the refusal as a void value, and load turns that into the unchanged
        // defaults.
        EXPECT_TRUE(read.isVoid()) << opening;
        EXPECT_EQ(loaded["language"].toString(), "en") << opening;
    }
}

TEST_F(PreferencesFolder, AFileOfExactlyTheLimitIsRead)
{
    std::string text = R"({"language": "zh"})";
    // 18 characters and 32750 spaces make 32768 bytes: the limit itself is still allowed.
    text.append(32768 - text.size(), ' ');
    ASSERT_TRUE(file().replaceWithData(text.data(), text.size()));
    auto store = makeStore();
    EXPECT_EQ(store.load(parse(R"({"language": "en"})"))["language"].toString(), "zh");
}

TEST_F(PreferencesFolder, WritesMultiLineJsonWithCrLfAndNoByteOrderMark)
{
    auto store = makeStore();
    // The load gives the store the state that its saves are compared with, so every save in these
    // tests comes after one.
    store.load(makeEmptyObject());
    ASSERT_TRUE(store.save(parse(R"({"language": "zh", "scale": 1.149999976158142, "layers": {"gr": true}})")));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file().loadFileAsData(bytes));
    const auto text = bytes.toString();
    // 0xef is the first byte of the UTF-8 byte order mark.
    EXPECT_NE((juce::uint8)bytes[0], 0xef);
    EXPECT_TRUE(text.startsWith("{\r\n"));
    // Once the CRLF pairs are taken out, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    EXPECT_TRUE(text.contains("1.149999976158142"));
    // Only the preferences file is left in the folder: the temporary file is gone.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(PreferencesFolder, SavingTheSameConfigurationAgainLeavesTheFileAlone)
{
    auto store = makeStore();
    const auto configuration = parse(R"({"language": "zh", "theme": "dark"})");
    store.load(configuration);
    ASSERT_TRUE(store.save(configuration)); // the file did not exist: written
    ASSERT_TRUE(file().existsAsFile());

    // Another instance's content: an untouched file keeps it.
    writeFile(R"({"language": "en"})");
    // Nothing changed since the last save, so there is nothing to write, and that counts as
    // success.
    EXPECT_TRUE(store.save(configuration));
    EXPECT_EQ(fileContent()["language"].toString(), "en");
}

TEST_F(PreferencesFolder, ASaveMergesOnlyItsOwnChangesIntoWhatAnotherInstanceWrote)
{
    auto a = makeStore();
    auto b = makeStore();
    const auto start = parse(R"({"language": "en", "theme": "light"})");
    // Both stores load before either one saves, so each of them knows only the starting values.
    const auto configA = a.load(start);
    const auto configB = b.load(start);

    auto bChanged = configB.clone();
    setObjectProperty(bChanged, "theme", "dark");
    ASSERT_TRUE(b.save(bChanged));

    auto aChanged = configA.clone();
    setObjectProperty(aChanged, "language", "zh");
    // aChanged still says "light", but that equals what this store loaded, so it is no change of
    // its own and must not overwrite the other store's "dark".
    ASSERT_TRUE(a.save(aChanged));

    const auto written = fileContent();
    EXPECT_EQ(written["theme"].toString(), "dark");
    EXPECT_EQ(written["language"].toString(), "zh");
}

TEST_F(PreferencesFolder, CreatesTheFolderWithItsParentsOnlyWhenSaving)
{
    // Two levels are missing, so creating just the last one would not be enough.
    const auto nested = folder.getChildFile("a").getChildFile("b");
    UiPreferencesStore store(name, nested);
    store.load(makeEmptyObject());
    // Loading must leave no trace on disk; the folder appears with the first save.
    EXPECT_FALSE(nested.exists());
    ASSERT_TRUE(store.save(parse(R"({"language": "zh"})")));
    EXPECT_TRUE(nested.getChildFile(name + ".json").existsAsFile());
}

TEST_F(PreferencesFolder, FailsWhenTheFolderCannotBeMade)
{
    const auto blocker = folder.getChildFile("not-a-folder");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // The path leads through an ordinary file, so the folder cannot be created whatever rights the
    // test runs with.
    UiPreferencesStore store(name, blocker.getChildFile("inside"));
    store.load(makeEmptyObject());
    EXPECT_FALSE(store.save(parse(R"({"language": "zh"})")));
    EXPECT_EQ(blocker.loadFileAsString(), "x");
}

// Runs the helper program; started processes are waited for by the caller.
std::unique_ptr<juce::ChildProcess> startHelper(const juce::StringArray& arguments)
{
    auto process = std::make_unique<juce::ChildProcess>();
    juce::StringArray command{KELTO_PREFERENCES_HELPER};
    command.addArray(arguments);
    // With flags 0 the helper's output is not captured, so no pipe can fill up and block it while
    // nobody reads.
    if (!process->start(command, 0))
        return nullptr;
    return process;
}

TEST_F(PreferencesFolder, TwoProcessesSavingDifferentKeysAtOnceKeepBoth)
{
    // Both helpers get the path of this file as their signal to save. Creating it releases them
    // together, which makes their saves compete for the lock.
    const auto go = folder.getChildFile("go");
    auto first =
        startHelper({"save", folder.getFullPathName(), name, "language", "zh", go.getFullPathName()});
    auto second =
        startHelper({"save", folder.getFullPathName(), name, "theme", "dark", go.getFullPathName()});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    juce::Thread::sleep(200); // both have loaded and are waiting
    ASSERT_TRUE(go.create());

    ASSERT_TRUE(first->waitForProcessToFinish(20000));
    ASSERT_TRUE(second->waitForProcessToFinish(20000));
    // The exit code is meaningful only after the process has finished, hence the waits above.
    EXPECT_EQ(first->getExitCode(), 0u);
    EXPECT_EQ(second->getExitCode(), 0u);

    const auto written = fileContent();
    EXPECT_EQ(written["language"].toString(), "zh");
    EXPECT_EQ(written["theme"].toString(), "dark");
}

TEST_F(PreferencesFolder, ALockHeldByAnotherProcessMakesTheSaveFailAndWriteNothing)
{
    writeFile(R"({"language": "en"})");
    auto store = makeStore();
    const auto loaded = store.load(makeEmptyObject());

    // Two files serve as signals between the processes: the helper creates the first once it has
    // the lock, and the test creates the second to let it go.
    const auto ready = folder.getChildFile("ready");
    const auto release = folder.getChildFile("release");
    auto holder = startHelper({"hold", name, ready.getFullPathName(), release.getFullPathName()});
    ASSERT_NE(holder, nullptr);
    // Without this wait the save could run before the lock is taken, and it would succeed.
    ASSERT_TRUE(waitForFile(ready, 20000));

    auto changed = loaded.clone();
    setObjectProperty(changed, "language", "zh");
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(store.save(changed));
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - startMs, 90.0); // it waited for the lock
    // A failed save must leave the file as it was, not partly written.
    EXPECT_EQ(fileContent()["language"].toString(), "en");

    ASSERT_TRUE(release.create());
    // The holder has to be gone before the last save, which needs the lock for itself.
    ASSERT_TRUE(holder->waitForProcessToFinish(20000));
    EXPECT_EQ(holder->getExitCode(), 0u);

    // Nothing was recorded as saved: the change is still pending and goes out now.
    EXPECT_TRUE(store.save(changed));
    EXPECT_EQ(fileContent()["language"].toString(), "zh");
}

TEST_F(PreferencesFolder, TheTestVariableChoosesTheFolderAndAnEmptyOneIsIgnored)
{
    {
        // The inner block ends this variable before the cases below set the same one again.
        const ScopedVariable variable("KELTO_TEST_PREFERENCES_DIR", folder.getFullPathName());
        EXPECT_EQ(UiPreferencesStore::getDefaultFolder(), folder);
        // A store that is given an empty folder uses the default one, so it follows the variable
        // too.
        EXPECT_EQ(UiPreferencesStore("Kelto Comp", {}).getFile(), folder.getChildFile("Kelto Comp.json"));
    }
    // Redirects the fallback as well, so that the cases below do not depend on the machine's real
    // application data folder.
    const ScopedVariable roaming("KELTO_TEST_ROAMING_DIR", folder.getFullPathName());
    // Covers a variable that is set but empty and one that is not set at all; both must lead to
    // the regular folder.
    for (const std::optional<juce::String>& value : {std::optional<juce::String>(""), std::optional<juce::String>()})
    {
        const ScopedVariable variable("KELTO_TEST_PREFERENCES_DIR", value);
        EXPECT_EQ(UiPreferencesStore::getDefaultFolder(),
                  folder.getChildFile("Application Support").getChildFile("Kelto Audio").getChildFile("Preferences"));
    }
}
} // namespace

// The settings file of older versions is XML that JUCE's properties file
// parses as it is: a file that the state reader refuses is not opened at
// all, which would otherwise hang (an instruction followed by text) or blow
// up (a document type with entities, deep nesting) the opening editor.
TEST(OldSettings, AreOpenedOnlyWhenTheStateReaderTakesTheirXml)
{
    const auto roaming = createTemporaryFolder("kelto-old-settings");
    const ScopedVariable variable("KELTO_TEST_ROAMING_DIR", roaming.getFullPathName());
    // Asked for after the variable is set, because the path depends on it.
    const auto file = getOldSettingsFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    const juce::String values = "<VALUE name=\"language_is_english\" val=\"0\"/>";

    EXPECT_EQ(openOldSettings(), nullptr) << "no file";

    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>" + values +
                                     "</PROPERTIES>"));
    const auto plain = openOldSettings();
    ASSERT_NE(plain, nullptr);
    // The second argument is what comes back when the key is missing, so a 0 proves that the value
    // was read from the file.
    EXPECT_EQ(plain->getIntValue("language_is_english", 1), 0);

    for (const auto& document : hostile_xml::refusedDocuments(roaming))
    {
        // Gives each document the root name of a settings file, so that it looks like one apart
        // from what makes it refused.
        ASSERT_TRUE(file.replaceWithText(document.text.replace("Parameters", "PROPERTIES")));
        EXPECT_EQ(openOldSettings(), nullptr) << document.what;
    }

    // JUCE's binary layout is JUCE's to read.
    juce::PropertiesFile::Options binaryOptions = makeOldSettingsOptions();
    binaryOptions.storageFormat = juce::PropertiesFile::storeAsBinary;
    {
        // PropertiesFile reads an existing file as soon as it is constructed, so the last refused
        // document has to be deleted before the writer opens the same path.
        ASSERT_TRUE(file.deleteFile());
        juce::PropertiesFile writer(file, binaryOptions);
        writer.setValue("language_is_english", 0);
        // The writer goes out of scope right after this, so the file is complete and no longer in
        // use when it is opened below.
        ASSERT_TRUE(writer.save());
    }
    const auto binary = openOldSettings();
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->getIntValue("language_is_english", 1), 0);
    roaming.deleteRecursively();
}

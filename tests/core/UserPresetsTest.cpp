/*
 * Checks saving, listing and loading of user presets against real files on disk. The fixture gives
 * each test its own temporary root, points an environment variable at a music folder below it and
 * owns the processor whose state is saved and loaded. Tests change that state, call the preset
 * functions, and compare parameter values, root properties, file content and undo history. The
 * refusal tests mostly share one pattern: take the state as text, attempt the load, then require
 * the same text and a surviving undo step. The later tests go on to mutated files, a root in
 * another case, a FIFO and names that start with a tilde.
 */
#include "core/UserPresets.h"
#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"
#include "support/HostileXml.h"
#include "support/unit/ScopedVariable.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <optional>

namespace
{
// Points the user's music folder at a fresh temporary folder for one test.
class UserPresetsTest : public ::testing::Test
{
protected:
    // The processor is a member, so it is already constructed when this runs. A fatal failure here
    // makes googletest skip the test body but still call TearDown.
    void SetUp() override
    {
        root = createTemporaryFolder("kelto-user-presets");
        ASSERT_TRUE(root.isDirectory());
        // Only the path is set; the folder itself is not created, and the first test asserts that
        // it is absent.
        music = root.getChildFile("Music");
        musicVariable.set(music.getFullPathName());
    }

    // Runs before the members are destroyed, so the processor is still alive while the folder goes
    // away.
    void TearDown() override { root.deleteRecursively(); }

    // Builds the expected path independently of getPresetDirectory, so that function can be
    // checked against it. It never creates the folder.
    juce::File presetFolder() const { return music.getChildFile("Kelto Comp").getChildFile("Presets"); }
    // Joined by hand: getChildFile would read a name starting with "~" as a
    // home folder.
    juce::File presetFile(const juce::String& name) const
    {
        // The extension is appended rather than swapped in, so a dotted name stays whole:
        // "My.Vocal" gives "My.Vocal.comppreset".
        return juce::File(presetFolder().getFullPathName() + "/" + name + ".comppreset");
    }

    // Bypasses saveUserPreset so that a test can plant bytes no save would produce. A failed
    // assertion returns from this helper only; the calling test records the failure and runs on.
    void writePreset(const juce::String& name, const std::string& bytes) const
    {
        // Succeeds when the folder already exists, so one test can write several files in turn.
        ASSERT_TRUE(presetFolder().createDirectory());
        ASSERT_TRUE(presetFile(name).replaceWithData(bytes.data(), bytes.size()));
    }

    // The value that a saved preset file holds for one parameter; nothing when
    // the file or the parameter is missing.
    std::optional<double> savedValue(const juce::String& name, const char* id) const
    {
        // A file that is missing or does not parse gives a null pointer, which the next two lines
        // turn into an empty optional.
        const auto xml = juce::parseXML(presetFile(name));
        const auto* param = xml != nullptr ? xml->getChildByAttribute("id", id) : nullptr;
        // A PARAM element that has no value attribute would read as 0.0, not as empty.
        return param != nullptr ? std::optional(param->getDoubleAttribute("value")) : std::nullopt;
    }

    // Gives the value in the parameter's own units, not normalised to 0..1. The id must exist,
    // because an unknown one yields a null pointer that is dereferenced here.
    float value(const char* id) const { return processor.apvts.getRawParameterValue(id)->load(); }
    // Takes the parameter's own units too, for example -12.5 for a threshold.
    void set(const char* id, float v) { processor.setParameterValue(id, v); }

    // Keyed by id, so two snapshots can be compared with == whatever order the values were read
    // in.
    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (const auto* id : ParameterIds::all)
            values[id] = value(id);
        return values;
    }

    // The whole state as text, for "nothing changed" checks.
    juce::String stateText() { return processor.apvts.copyState().toXmlString(); }

    // A setting away from the defaults with an undo step, as after some editing.
    void editSomething()
    {
        // Opens a transaction of its own, so the edits below form a separate undo step.
        processor.undoManager.beginNewTransaction();
        set("vca_threshold", -12.5f);
        set("fet_ratio", 3.0f);
        set("opto_is_limit", 1.0f);
        set("vox_gate", -61.0f);
        set("theme", 1.0f);
        // The null undo manager keeps this property out of the undo history; only the parameter
        // edits can be undone.
        processor.apvts.state.setProperty("ui_preset_name", "Edited", nullptr);
        // The returned copy is dropped on purpose: the call also flushes pending parameter values
        // into the tree, and that is what records them with the undo manager. Without it, the
        // check below would depend on when the periodic flush happens.
        processor.apvts.copyState();
        ASSERT_TRUE(processor.undoManager.canUndo());
    }

    // Declared ahead of the processor, so it is destroyed after it.
    ScopedVariable musicVariable{"KELTO_TEST_MUSIC_DIR"};
    juce::File root, music;
    KeltoCompAudioProcessor processor;
};

TEST_F(UserPresetsTest, PresetFolderIsKeltoCompPresetsInTheMusicFolderAndIsCreated)
{
    // Proves that the folder found below was made by getPresetDirectory and was not there
    // beforehand.
    ASSERT_FALSE(music.exists());
    const auto folder = getPresetDirectory();
    EXPECT_EQ(folder, presetFolder());
    EXPECT_TRUE(folder.isDirectory());
}

TEST_F(UserPresetsTest, SavedFileIsPortableXmlWithThePresetName)
{
    editSomething();
    ASSERT_TRUE(saveUserPreset("Lead", processor.apvts));

    const auto file = presetFile("Lead");
    ASSERT_TRUE(file.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(text.contains("\r\n"));
    // With every CRLF pair removed, a line feed that is left must have stood alone, so a file with
    // mixed line endings fails here.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");
    ASSERT_GT(xml->getNumAttributes(), 0);
    // On a first save the state has no presetName yet, so the attribute is added behind the
    // existing ones. Resaving a loaded preset behaves differently and has its own test.
    EXPECT_EQ(xml->getAttributeName(xml->getNumAttributes() - 1), "presetName");
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Lead");
    EXPECT_EQ(xml->getStringAttribute("ui_preset_name"), "Edited");

    // A repeated id overwrites its earlier entry, so the size counted below is the number of
    // distinct ids, not of elements.
    std::map<juce::String, double> values;
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
        values[param->getStringAttribute("id")] = param->getDoubleAttribute("value");
    EXPECT_EQ(values.size(), ParameterIds::all.size());
    EXPECT_NEAR(values["vca_threshold"], -12.5, 1e-4);
    EXPECT_EQ(values["fet_ratio"], 3.0);

    // Saving again under the same name replaces the file.
    set("vca_threshold", -40.0f);
    ASSERT_TRUE(saveUserPreset("Lead", processor.apvts));
    const auto resaved = savedValue("Lead", "vca_threshold");
    ASSERT_TRUE(resaved.has_value());
    EXPECT_NEAR(*resaved, -40.0, 1e-4);
    // Exactly one name is listed, so the second save did not put another file beside the first.
    EXPECT_EQ(listUserPresets().joinIntoString("|"), "Lead");
}

TEST_F(UserPresetsTest, RoundTripRestoresEveryValueAndRootPropertyAndClearsHistory)
{
    editSomething();
    // Properties on the root are not parameters; they have to travel as attributes of the file's
    // root element. The JSON text also shows that quotes survive XML escaping.
    processor.apvts.state.setProperty("ui_web_config", "{\"language\":\"zh\"}", nullptr);
    processor.apvts.state.setProperty("listen_target_gr", 4.5, nullptr);
    const auto saved = allValues();
    ASSERT_TRUE(saveUserPreset("Lead", processor.apvts));

    processor.undoManager.beginNewTransaction();
    // setValueNotifyingHost takes a normalised 0..1 value, unlike set(), so 0.9 moves each
    // parameter to a point high in its own range.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(0.9f);
    processor.apvts.state.setProperty("ui_web_config", "{}", nullptr);
    // Flushes the changed parameters into the tree, so the load has to replace them there as well
    // as in the live values.
    processor.apvts.copyState();

    ASSERT_TRUE(loadUserPreset("Lead", processor.apvts));
    // Compares floats exactly: the text form in the file must not cost any precision.
    EXPECT_EQ(allValues(), saved);
    EXPECT_EQ(processor.apvts.state["ui_web_config"].toString(), "{\"language\":\"zh\"}");
    // Attributes read from XML come back as strings, so the cast converts the text to a number
    // before comparing.
    EXPECT_EQ((double)processor.apvts.state["listen_target_gr"], 4.5);
    EXPECT_EQ(processor.apvts.state["presetName"].toString(), "Lead");
    // A load starts a new history; undo cannot step back to the setting that was there before it.
    EXPECT_FALSE(processor.undoManager.canUndo());

    // The file carries everything: another instance loads the same setting.
    KeltoCompAudioProcessor other;
    // This instance shares nothing with the first but the file, so a value missing from the file
    // would show up as a default here.
    ASSERT_TRUE(loadUserPreset("Lead", other.apvts));
    for (const auto& [id, v] : saved)
        EXPECT_EQ(other.apvts.getRawParameterValue(id)->load(), v) << id;
}

TEST_F(UserPresetsTest, SavingALoadedPresetUnderANewNameReplacesThePresetNameInPlace)
{
    ASSERT_TRUE(saveUserPreset("First", processor.apvts));
    ASSERT_TRUE(loadUserPreset("First", processor.apvts));
    // Added after the load, so it stands behind presetName in the attribute order. That makes the
    // position of presetName visible after the next save.
    processor.apvts.state.setProperty("listen_target_gr", 8.0, nullptr);

    ASSERT_TRUE(saveUserPreset("Second", processor.apvts));
    const auto xml = juce::parseXML(presetFile("Second"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Second");
    // If the save removed presetName and added it again, it would be last. Finding
    // listen_target_gr last shows that the value was overwritten where it stood.
    EXPECT_EQ(xml->getAttributeName(xml->getNumAttributes() - 1), "listen_target_gr");
    // Counts by hand because a lookup by name would return the first match and hide a second one.
    int presetNames = 0;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        presetNames += xml->getAttributeName(i) == "presetName" ? 1 : 0;
    EXPECT_EQ(presetNames, 1);
}

TEST_F(UserPresetsTest, OlderPresetFileMigratesAndMissingParametersKeepTheirValues)
{
    set("vca_ratio", 5.0f);
    set("vox_smooth", 1.0f);
    // The root-level ids mix, sidechain_hp, output_trim and stereo_link stand for values that the
    // load spreads over the ids of the single compressors.
    writePreset("Old", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<Parameters presetName=\"Old\">\r\n"
                       "  <PARAM id=\"mode\" value=\"2\"/>\r\n"
                       "  <PARAM id=\"mix\" value=\"50\"/>\r\n"
                       "  <PARAM id=\"sidechain_hp\" value=\"120\"/>\r\n"
                       "  <PARAM id=\"output_trim\" value=\"-3\"/>\r\n"
                       "  <PARAM id=\"stereo_link\" value=\"80\"/>\r\n"
                       "  <PARAM id=\"fet_mix\" value=\"30\"/>\r\n"
                       "  <PARAM id=\"vca_threshold\" value=\"-20\"/>\r\n"
                       "</Parameters>\r\n");

    ASSERT_TRUE(loadUserPreset("Old", processor.apvts));

    // Each row is one rule of the migration. With mix at 50, opto_mix becomes 50, fet_mix stays at
    // the 30 the file gives it, and vca_mix is not seeded at all. vox_smooth was set to 1 above,
    // so its 0 must come from the load.
    const std::map<const char*, float> expected{
        {"mode", 2},
        {"vca_threshold", -20},
        {"fet_mix", 30}, // present in the file, so not seeded from mix
        {"opto_mix", 50},
        {"fet_sidechain_hp", 120},
        {"opto_sidechain_hp", 120},
        {"fet_output_trim", -3},
        {"vca_output_trim", -3},
        {"opto_output_trim", -3},
        {"fet_stereo_link", 80},
        {"vca_stereo_link", 80},
        {"opto_stereo_link", 80},
        {"vox_smooth", 0}, // seeded with off
        {"vca_ratio", 5},  // not in the file: keeps its value
        {"vca_mix", 100},  // not migrated: keeps its value
    };
    for (const auto& [id, v] : expected)
        EXPECT_NEAR(value(id), v, 1e-4f) << id;

    // The kept values travel on into the next save.
    ASSERT_TRUE(saveUserPreset("Resaved", processor.apvts));
    // vca_ratio is not in the loaded file, so it reaches the new one only if the load kept the
    // parameter in the saved state and not just in the live value.
    const auto kept = savedValue("Resaved", "vca_ratio");
    ASSERT_TRUE(kept.has_value());
    EXPECT_NEAR(*kept, 5.0, 1e-4);
}

TEST_F(UserPresetsTest, ListsPresetFilesDirectlyInTheFolderByFileName)
{
    ASSERT_TRUE(saveUserPreset("My.Vocal", processor.apvts));
    ASSERT_TRUE(saveUserPreset("Before", processor.apvts));
    EXPECT_TRUE(presetFile("My.Vocal").existsAsFile());

    // Renames on disk only, which leaves the presetName inside the file at "Before" and separates
    // the two sources of a name.
    ASSERT_TRUE(presetFile("Before").moveFileTo(presetFile("After")));
    // From here on come entries the listing has to skip: a preset in a subfolder, a folder with
    // the preset extension, another extension, and the right extension followed by a further one.
    ASSERT_TRUE(presetFolder().getChildFile("Nested").createDirectory());
    ASSERT_TRUE(presetFolder()
                    .getChildFile("Nested")
                    .getChildFile("Deep.comppreset")
                    .replaceWithText("<Parameters/>"));
    ASSERT_TRUE(presetFolder().getChildFile("Folder.comppreset").createDirectory());
    ASSERT_TRUE(presetFolder().getChildFile("Notes.txt").replaceWithText("<Parameters/>"));
    ASSERT_TRUE(presetFolder().getChildFile("Backup.comppreset.bak").replaceWithText("<Parameters/>"));

    auto names = listUserPresets();
    // The order of a directory listing is not fixed, so the names are sorted before they are
    // compared.
    names.sort(false);
    EXPECT_EQ(names.joinIntoString("|"), "After|My.Vocal");

    // The renamed file loads under its new name; its content still says otherwise.
    ASSERT_TRUE(loadUserPreset("After", processor.apvts));
    // The state takes the name stored in the content, while listing and loading go by the file
    // name.
    EXPECT_EQ(processor.apvts.state["presetName"].toString(), "Before");
    EXPECT_FALSE(loadUserPreset("Before", processor.apvts));
    EXPECT_FALSE(loadUserPreset("Deep", processor.apvts));
}

TEST_F(UserPresetsTest, EmptyFolderListsNothing)
{
    EXPECT_TRUE(listUserPresets().isEmpty());
    // Listing creates the folder when it is absent, even though nothing has been saved.
    EXPECT_TRUE(presetFolder().isDirectory());
}

// The content is a std::string, so it can hold null bytes and be written with its full length.
struct BadFile
{
    const char* name;
    std::string content;
};

// googletest finds this function by its name and uses it to print the parameter; without it, the
// raw bytes of the struct would be printed.
void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}

std::string hugePreset()
{
    // Well-formed and otherwise loadable, but far larger than any preset.
    return "<Parameters padding=\"" + std::string(5 * 1024 * 1024, 'x') +
           "\"><PARAM id=\"vca_threshold\" value=\"-30\"/></Parameters>";
}

// Joins the fixture with a parameter source, so each bad file runs as a test with its own folder
// and processor.
class RefusedPresetFile : public UserPresetsTest, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P(RefusedPresetFile, ReturnsFalseAndLeavesTheStateUnchanged)
{
    // Gives the state something to lose: values away from the defaults and an undo step. With a
    // fresh state, a refusal that reset everything could go unnoticed.
    editSomething();
    writePreset("Bad", GetParam().content);
    const auto before = stateText();

    EXPECT_FALSE(loadUserPreset("Bad", processor.apvts));
    EXPECT_EQ(stateText(), before);
    EXPECT_TRUE(processor.undoManager.canUndo());
}

// Children that would load under a proper root, so the cases built from them can be refused only
// for the root's name or its missing end tag.
const std::string validChildren =
    "<PARAM id=\"vca_threshold\" value=\"-30\"/><PARAM id=\"mode\" value=\"0\"/>";

// The two cases with null bytes pass an explicit length, since a plain literal would stop at the
// first null: after 4 of the 12 bytes in Binary and 3 of the 8 in Utf16Garbage. The function at
// the end turns each name into a test name suffix, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RefusedPresetFile,
    ::testing::Values(
        BadFile{"Empty", ""}, BadFile{"Whitespace", "  \r\n\t "},
        BadFile{"UnclosedRoot", "<?xml version=\"1.0\"?><Parameters>" + validChildren},
        BadFile{"BrokenAttribute",
                "<Parameters presetName=\"x><PARAM id=\"vca_threshold\" value=\"-30\"/></Parameters>"},
        BadFile{"UnclosedChild", "<Parameters><PARAM id=\"vca_threshold\" value=\"-30\"></Parameters>"},
        BadFile{"NotXml", "vca_threshold=-30\nmode=0\n"},
        BadFile{"WrongRoot", "<State>" + validChildren + "</State>"},
        BadFile{"LowerCaseRoot", "<parameters>" + validChildren + "</parameters>"},
        BadFile{"UpperCaseRoot", "<PARAMETERS>" + validChildren + "</PARAMETERS>"},
        BadFile{"Binary", std::string("\x01\x02\xff\xfe\x00garbage", 12)},
        BadFile{"Utf16Garbage", std::string("\xff\xfe<\0P\0a\0", 8)}, BadFile{"Huge", hugePreset()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserPresetsTest, MissingFileOrFolderNameIsRefused)
{
    editSomething();
    // The path exists but is a folder, so a check for mere existence would not be enough to refuse
    // it.
    ASSERT_TRUE(presetFolder().getChildFile("Folder.comppreset").createDirectory());
    const auto before = stateText();

    EXPECT_FALSE(loadUserPreset("Folder", processor.apvts));
    EXPECT_FALSE(loadUserPreset("Missing", processor.apvts));
    EXPECT_FALSE(loadUserPreset("", processor.apvts));
    EXPECT_EQ(stateText(), before);
    EXPECT_TRUE(processor.undoManager.canUndo());
}

TEST_F(UserPresetsTest, SaveRefusesNamesThatLeaveTheFolderAndFolderNames)
{
    ASSERT_TRUE(presetFolder().getChildFile("Folder.comppreset").createDirectory());

    EXPECT_FALSE(saveUserPreset("Folder", processor.apvts));
    // The refused save must not have replaced the folder with a file either.
    EXPECT_TRUE(presetFolder().getChildFile("Folder.comppreset").isDirectory());
    EXPECT_FALSE(saveUserPreset("../Escaped", processor.apvts));
    EXPECT_FALSE(saveUserPreset("Sub/Inner", processor.apvts));
    EXPECT_FALSE(saveUserPreset("", processor.apvts));

    // This is where "../Escaped" would end up: one level above the preset folder.
    EXPECT_FALSE(presetFolder().getSiblingFile("Escaped.comppreset").exists());
    // Even the intermediate folder of "Sub/Inner" must not be left behind by the refused save.
    EXPECT_FALSE(presetFolder().getChildFile("Sub").exists());
    EXPECT_TRUE(listUserPresets().isEmpty());
}

TEST_F(UserPresetsTest, SaveReportsAFolderThatCannotBeMade)
{
    // The music folder is a plain file, so no preset folder can exist below it.
    ASSERT_TRUE(music.replaceWithText("not a folder"));
    EXPECT_FALSE(saveUserPreset("Lead", processor.apvts));
    EXPECT_FALSE(loadUserPreset("Lead", processor.apvts));
    // Listing has no way to report the failure, so it answers with an empty list.
    EXPECT_TRUE(listUserPresets().isEmpty());
}

TEST_F(UserPresetsTest, NonFiniteValuesInAFileGiveTheDefault)
{
    set("vca_threshold", -12.0f);
    set("vca_ratio", 6.0f);
    set("fet_input", 30.0f);
    // 1e999 is too large for a double and overflows to infinity, so it belongs with the values
    // spelled as not finite. vca_attack is valid and shows that its neighbours do not spoil it.
    writePreset("Odd", "<Parameters>"
                       "<PARAM id=\"vca_threshold\" value=\"nan\"/>"
                       "<PARAM id=\"vca_ratio\" value=\"-inf\"/>"
                       "<PARAM id=\"fet_input\" value=\"1e999\"/>"
                       "<PARAM id=\"mix\" value=\"NaN\"/>"
                       "<PARAM id=\"vca_attack\" value=\"12\"/>"
                       "</Parameters>");

    // Bad numbers do not make the load refuse the file; each one is replaced by the parameter's
    // default.
    ASSERT_TRUE(loadUserPreset("Odd", processor.apvts));
    // The values set before the load (-12, 6 and 30) differ from the defaults, so a parameter that
    // merely kept its value would fail. That is the difference from a parameter absent from the
    // file, which does keep it.
    EXPECT_EQ(value("vca_threshold"), 0.0f);
    EXPECT_FLOAT_EQ(value("vca_ratio"), 2.0f);
    EXPECT_FLOAT_EQ(value("fet_input"), 18.0f);
    EXPECT_FLOAT_EQ(value("fet_mix"), 100.0f); // seeded from a bad mix
    EXPECT_FLOAT_EQ(value("vca_attack"), 12.0f);
    for (const auto& [id, v] : allValues())
        EXPECT_TRUE(std::isfinite(v)) << id;
}

// Byte-level mutations of a real preset file: none may crash, and a refused
// file must leave the state exactly as it was.
TEST_F(UserPresetsTest, MutatedPresetFilesNeverCrashAndRefusalsChangeNothing)
{
    editSomething();
    ASSERT_TRUE(saveUserPreset("Seed", processor.apvts));
    juce::MemoryBlock seed;
    ASSERT_TRUE(presetFile("Seed").loadFileAsData(seed));

    // A fixed seed repeats the same sequence on each run, so the round number in a failure message
    // identifies the input.
    juce::Random random(20240611);
    int refused = 0, loaded = 0;
    for (int round = 0; round < 400; ++round)
    {
        // Every round starts from the intact file, so damage does not pile up. The processor is
        // not reset, though: a successful load carries its state into the next round.
        juce::MemoryBlock data(seed);
        const int edits = 1 + random.nextInt(8);
        // An earlier cut can leave no data at all, and nextInt needs a range above zero, hence the
        // size check before each edit.
        for (int e = 0; e < edits && data.getSize() > 0; ++e)
        {
            const auto size = (int)data.getSize();
            const int at = random.nextInt(size);
            switch (random.nextInt(9))
            {
                case 0: // flip a byte
                    data[(size_t)at] = (char)random.nextInt(256);
                    break;
                case 1: // cut the file short
                    data.setSize((size_t)at);
                    break;
                case 2: // remove a run
                    // The run may reach past the end; removeSection then just cuts the block at
                    // the start position.
                    data.removeSection((size_t)at, (size_t)random.nextInt(64));
                    break;
                case 3: // insert markup characters
                {
                    static const char markup[] = "<>\"=/&;!?-";
                    // The size less one leaves out the terminating null of the literal.
                    const char c = markup[random.nextInt((int)sizeof(markup) - 1)];
                    data.insert(&c, 1, (size_t)at);
                    break;
                }
                case 4: // an instruction, a comment or a CDATA section, often right after a tag
                {
                    const auto& pieces = hostile_xml::markupPieces();
                    const auto* piece = pieces[(size_t)random.nextInt((int)pieces.size())];
                    const std::string bytes(data.begin(), data.end());
                    // Half of the time the piece goes right behind the next '>', where markup is
                    // legal, instead of into the middle of a tag. If no '>' follows, the random
                    // position is used.
                    const auto close = bytes.find('>', (size_t)at);
                    const auto where = random.nextBool() && close != std::string::npos ? close + 1 : (size_t)at;
                    data.insert(piece, std::strlen(piece), where);
                    break;
                }
                case 5: // a declaration, and references to it
                {
                    static const char* const declarations[] = {
                        "<!DOCTYPE Parameters [<!ENTITY e \"1\">]>", "<!ENTITY e \"&e;&e;\">",
                        "<!doctype Parameters>", "&e;", "&#49;", "&amp;"};
                    const auto* piece = declarations[random.nextInt((int)std::size(declarations))];
                    // Position 0 puts the piece ahead of everything else, even the XML
                    // declaration.
                    data.insert(piece, std::strlen(piece), random.nextBool() ? 0 : (size_t)at);
                    break;
                }
                case 6: // deep nesting
                {
                    // Half of the runs stay below 40 levels and the others go up to 3999, which
                    // covers both modest and extreme nesting.
                    const int depth = random.nextBool() ? random.nextInt(40) : random.nextInt(4000);
                    juce::String nested = juce::String::repeatedString("<n>", depth);
                    // Without the closing tags the document is also unbalanced.
                    if (random.nextBool())
                        nested << juce::String::repeatedString("</n>", depth);
                    data.insert(nested.toRawUTF8(), nested.getNumBytesAsUTF8(), (size_t)at);
                    break;
                }
                case 7: // a very long attribute value
                {
                    const auto text = data.toString();
                    const int quote = text.indexOf(at, "=\"");
                    if (quote >= 0)
                    {
                        // The entity form takes six bytes per repeat, so the longest run is
                        // 209,999 bytes of "v" or about 1.26 MB of "&quot;".
                        const auto run = juce::String::repeatedString(random.nextBool() ? "v" : "&quot;",
                                                                      10000 + random.nextInt(200000));
                        data.insert(run.toRawUTF8(), run.getNumBytesAsUTF8(), (size_t)(quote + 2));
                    }
                    break;
                }
                default: // duplicate a run elsewhere
                {
                    // Limits the run to the bytes that are left: with 100 bytes and a start at 90,
                    // at most 10 are copied.
                    const int length = juce::jmin(size - at, 1 + random.nextInt(200));
                    juce::MemoryBlock run(data.begin() + at, (size_t)length);
                    data.insert(run.getData(), run.getSize(), (size_t)random.nextInt(size));
                    break;
                }
            }
        }
        ASSERT_TRUE(presetFile("Fuzz").replaceWithData(data.getData(), data.getSize()));

        // Taken anew in each round, because an earlier round may have loaded successfully and
        // changed the state.
        const auto before = stateText();
        const auto memoryBefore = hostile_xml::peakResidentBytes();
        // Ignores case, so the lower-case doctype piece from the mutations counts too.
        const bool hostile = data.toString().containsIgnoreCase("<!DOCTYPE") ||
                             data.toString().containsIgnoreCase("<!ENTITY");
        if (loadUserPreset("Fuzz", processor.apvts))
        {
            ++loaded;
            for (const auto& [id, v] : allValues())
                ASSERT_TRUE(std::isfinite(v)) << id << " in round " << round;
        }
        else
        {
            ++refused;
            ASSERT_EQ(stateText(), before) << "round " << round;
        }
        // Placed after both branches, so a load that reports success is held to it as well: a file
        // with such a declaration must not alter the state.
        ASSERT_FALSE(hostile && stateText() != before) << "a declaration was taken in round " << round;
        ASSERT_LT(hostile_xml::peakResidentBytes() - memoryBefore, hostile_xml::memoryAllowance) << round;
    }
    // The mutations exercise both outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

// Hostile preset files are refused at once and leave the state as it was.
TEST_F(UserPresetsTest, HostileFilesAreRefusedAndChangeNothing)
{
    editSomething();
    // All documents go through one processor, and the undo step made above has to survive every
    // one of the refusals.
    for (const auto& document : hostile_xml::refusedDocuments(root))
    {
        writePreset("Hostile", document.text.toStdString());
        const auto before = stateText();
        const auto memoryBefore = hostile_xml::peakResidentBytes();

        EXPECT_FALSE(loadUserPreset("Hostile", processor.apvts)) << document.what;

        EXPECT_EQ(stateText(), before) << document.what;
        EXPECT_TRUE(processor.undoManager.canUndo()) << document.what;
        EXPECT_LT(hostile_xml::peakResidentBytes() - memoryBefore, hostile_xml::memoryAllowance) << document.what;
    }
}

// A host state whose root is spelled in another case is taken, and from then
// on the state is an ordinary one: A/B recalls act, presets save and load, and
// later saves carry the root a fresh instance reads.
TEST_F(UserPresetsTest, RootInAnotherCaseBecomesAnOrdinaryState)
{
    KeltoCompAudioProcessor source;
    source.setParameterValue("vca_threshold", -20.0f);
    juce::MemoryBlock saved;
    source.getStateInformation(saved);
    // The binary block is two 4-byte integers, the XML text and a closing null. Skipping 8 bytes
    // and taking the size less 9 leaves just the text: a block of 1009 bytes holds 1000 bytes of
    // it.
    const auto text = juce::String::fromUTF8(static_cast<const char*>(saved.getData()) + 8, (int)saved.getSize() - 9);
    ASSERT_TRUE(text.contains("<Parameters"));
    // Changes the start and the end tag together, so the document stays well-formed. The assertion
    // before it makes sure there is a root to rename.
    const auto lowerCaseXml = juce::parseXML(text.replace("Parameters", "parameters"));
    ASSERT_NE(lowerCaseXml, nullptr);
    juce::MemoryBlock lowerCase;
    // Wraps the changed text in a new binary block, as setStateInformation expects that form and
    // not bare XML.
    juce::AudioProcessor::copyXmlToBinary(*lowerCaseXml, lowerCase);

    processor.setStateInformation(lowerCase.getData(), (int)lowerCase.getSize());
    // The root takes the regular spelling on restore; the saves checked further down depend on it.
    EXPECT_EQ(processor.apvts.state.getType().toString(), "Parameters");
    EXPECT_FLOAT_EQ(value("vca_threshold"), -20.0f);

    // B starts from the defaults, A keeps the restored setting.
    processor.selectSlotB();
    EXPECT_EQ(processor.activeSlot, 2);
    EXPECT_FLOAT_EQ(value("vca_threshold"), 0.0f);
    processor.selectSlotA();
    EXPECT_EQ(processor.activeSlot, 1);
    EXPECT_FLOAT_EQ(value("vca_threshold"), -20.0f);

    ASSERT_TRUE(saveUserPreset("Case", processor.apvts));
    const auto savedXml = juce::parseXML(presetFile("Case"));
    ASSERT_NE(savedXml, nullptr) << presetFile("Case").getFullPathName();
    EXPECT_EQ(savedXml->getTagName(), "Parameters");
    set("vca_threshold", -5.0f);
    // The threshold was moved to -5 just before, so the -20 checked next can only come from the
    // file.
    ASSERT_TRUE(loadUserPreset("Case", processor.apvts));
    EXPECT_FLOAT_EQ(value("vca_threshold"), -20.0f);

    juce::MemoryBlock again;
    processor.getStateInformation(again);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int)again.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");
    // Closes the circle: what this instance hands to the host must restore in one that has never
    // seen the lower-case root.
    KeltoCompAudioProcessor fresh;
    fresh.setStateInformation(again.getData(), (int)again.getSize());
    EXPECT_FLOAT_EQ(fresh.apvts.getRawParameterValue("vca_threshold")->load(), -20.0f);
}

#if !defined(_WIN32)
// A FIFO named like a preset: opening it to read would wait for a writer for
// ever. It is not listed, and loading it is refused at once without a change.
TEST_F(UserPresetsTest, FifoNamedLikeAPresetIsNotListedAndItsLoadIsRefusedAtOnce)
{
    editSomething();
    ASSERT_TRUE(saveUserPreset("Real", processor.apvts));
    const auto fifo = presetFile("Pipe");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Adds a further undo step after the save, so the state also differs from the one in "Real".
    processor.undoManager.beginNewTransaction();
    set("vca_threshold", -33.0f);
    const auto before = stateText();

    EXPECT_EQ(listUserPresets().joinIntoString("|"), "Real");

    // On a thread of its own, so that a load that waits on the FIFO fails
    // this test instead of hanging it.
    auto loading = std::async(std::launch::async, [&] { return loadUserPreset("Pipe", processor.apvts); });
    // 30 seconds is only the limit for the failing case; a refusal at once makes the future ready
    // straight away.
    if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    {
        // Lets the waiting open go on: a writer comes and leaves at once.
        const int writer = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails instead of waiting when nobody is reading, so a negative
        // result means there is nothing to release.
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "the load waited on the FIFO";
    }
    // Also waits for the thread to finish, so the state is not read below while the load is still
    // running.
    EXPECT_FALSE(loading.get());
    EXPECT_EQ(stateText(), before);
    EXPECT_TRUE(processor.undoManager.canUndo());
    // The refusal must leave the FIFO itself in place.
    EXPECT_TRUE(fifo.exists());
}
#endif

// Names that start with "~" are names like any other: each saves as its own
// file in the preset folder, is listed under that name and loads back; no
// write lands anywhere else.
TEST_F(UserPresetsTest, NamesStartingWithATildeSaveListAndLoadLikeAnyOther)
{
    // Covers the tilde alone, doubled, before a user name, before a dot and before a space, as
    // well as a name with a dot further on.
    const juce::StringArray names{"~x", "~", "~~", "~root", "~.x", "~ Lead", "~x.y"};

#if !defined(_WIN32)
    // A working folder that is gone (so that even root can write nothing
    // there): a write meant for the preset folder that lands in the working
    // folder fails.
    struct GoneWorkingFolder
    {
        // The order matters: the folder must exist to be entered, and it is deleted only once it
        // is the working folder.
        explicit GoneWorkingFolder(const juce::File& folder)
        {
            folder.createDirectory();
            folder.setAsCurrentWorkingDirectory();
            folder.deleteRecursively();
        }
        ~GoneWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
        // This initialiser runs before the constructor body, so it records the working folder from
        // before the change. The destructor returns to it at the end of the test.
        juce::File previous = juce::File::getCurrentWorkingDirectory();
    } working(root.getChildFile("working"));
#endif

    // Each name gets its own threshold, from -1 for "~x" down to -7 for "~x.y", so two names that
    // shared a file would be noticed when loading.
    for (int i = 0; i < names.size(); ++i)
    {
        set("vca_threshold", -1.0f - (float)i);
        ASSERT_TRUE(saveUserPreset(names[i], processor.apvts)) << names[i];
        EXPECT_TRUE(presetFile(names[i]).existsAsFile()) << names[i];
    }

    // Counts folders as well as files, so a stray entry of either kind shows up.
    EXPECT_EQ(presetFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), names.size());
    auto listed = listUserPresets();
    listed.sort(false);
    auto expected = names;
    expected.sort(false);
    EXPECT_EQ(listed, expected);

    // The threshold is moved to -50 before each load, a value none of the files holds, so a load
    // that did nothing cannot pass.
    for (int i = 0; i < names.size(); ++i)
    {
        set("vca_threshold", -50.0f);
        ASSERT_TRUE(loadUserPreset(names[i], processor.apvts)) << names[i];
        EXPECT_FLOAT_EQ(value("vca_threshold"), -1.0f - (float)i) << names[i];
        EXPECT_EQ(processor.apvts.state["presetName"].toString(), names[i]);
    }

    // Saving over one replaces it in place.
    set("vca_threshold", -44.0f);
    ASSERT_TRUE(saveUserPreset("~x", processor.apvts));
    set("vca_threshold", 0.0f);
    ASSERT_TRUE(loadUserPreset("~x", processor.apvts));
    EXPECT_FLOAT_EQ(value("vca_threshold"), -44.0f);
    // The count is unchanged, so the second save of "~x" left no extra file in the folder.
    EXPECT_EQ(presetFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), names.size());
}

} // namespace

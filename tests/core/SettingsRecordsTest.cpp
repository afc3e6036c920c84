/*
 * Covers the paths by which settings change other than by a plain host edit: writing one
 * parameter, re-announcing them all, recalling the A/B slots and applying a whole ListenCandidate
 * record. HostRecorder logs what the host would see, and gestureWrites builds the expected log
 * from a list of ids, so most checks compare two event lists. allValues takes a picture of every
 * parameter before and after an action. The undo tests also depend on copyState, which writes
 * pending parameter values into the tree, where the undo manager can record them.
 */
#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"
#include "listen/ListenCandidate.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <vector>

namespace
{
// Host-side view of the processor: every value change and gesture, in order.
struct HostEvent
{
    // A write inside a gesture shows up as begin, changed, end.
    enum Kind
    {
        begin,
        changed,
        end
    };
    Kind kind;
    // Position in ParameterIds::all, which has to match the processor's own parameter order
    // because JUCE's callbacks report that index.
    int index;

    // Lets whole event lists be compared with one EXPECT_EQ.
    bool operator==(const HostEvent&) const = default;
};

// googletest finds this by overload and uses it in failure messages, so they show parameter ids in
// place of bare indices.
void PrintTo(const HostEvent& e, std::ostream* os)
{
    *os << (e.kind == HostEvent::begin     ? "begin "
            : e.kind == HostEvent::changed ? "changed "
                                           : "end ")
        << ParameterIds::all[(size_t)e.index];
}

// Listens from construction to destruction, so it has to be declared after the processor and only
// once any preparing edits are done. Otherwise those edits end up in the log.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostRecorder(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostRecorder() override { processor.removeListener(this); }

    // The value is dropped on purpose, since the order and kind of events are what the lists
    // compare. The test for re-announced values brings a recorder of its own.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        events.push_back({HostEvent::changed, index});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({HostEvent::begin, index});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({HostEvent::end, index});
    }

    std::vector<HostEvent> events;

private:
    juce::AudioProcessor& processor;
};

// An unknown id fails the test but still returns -1, so a misspelt id in a list of expected events
// is reported by name.
int indexOf(const juce::String& id)
{
    for (int i = 0; i < (int)ParameterIds::all.size(); ++i)
        if (id == ParameterIds::all[(size_t)i])
            return i;
    ADD_FAILURE() << "unknown id " << id;
    return -1;
}

// Each id written inside a gesture of its own, in this order.
std::vector<HostEvent> gestureWrites(const std::vector<juce::String>& ids)
{
    std::vector<HostEvent> events;
    for (const auto& id : ids)
    {
        const int index = indexOf(id);
        events.push_back({HostEvent::begin, index});
        events.push_back({HostEvent::changed, index});
        events.push_back({HostEvent::end, index});
    }
    return events;
}

// ParameterIds::all holds plain char pointers. As juce::String they compare by content.
std::vector<juce::String> allIds()
{
    return {ParameterIds::all.begin(), ParameterIds::all.end()};
}

class SettingsRecords : public ::testing::Test
{
protected:
    // Gives the value in real units, not normalised, as the parameter state holds it.
    float value(const char* id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (const auto* id : ParameterIds::all)
            values[id] = value(id);
        return values;
    }

    // Every parameter away from its default, written into the tree as one undo step.
    void editEverything()
    {
        // Opens a new undo step, so that the edits do not join whatever was recorded before.
        processor.undoManager.beginNewTransaction();
        // Works on normalised values: a default of 0.9 goes to 0.2 and a default of 0 to 0.7.
        // Either way the value ends at least 0.2 from its default, before any snapping.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost(parameter->getDefaultValue() > 0.5f ? 0.2f : 0.7f);
        // The undo manager sees tree changes only. Without this the edits would still be pending
        // and there would be nothing to undo yet.
        processor.apvts.copyState();
    }

    KeltoCompAudioProcessor processor;
};

// --- Writing one parameter -----------------------------------------------------

struct WriteCase
{
    const char* id;
    float input;
    float expected;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.id << " = " << c.input;
}

// Joins the processor fixture with one case per test, so each write starts from a new processor.
class SetParameterValue : public SettingsRecords, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(SetParameterValue, SnapsClampsAndWritesInsideOneGesture)
{
    const auto& c = GetParam();
    HostRecorder host(processor);

    processor.setParameterValue(c.id, c.input);

    EXPECT_NEAR(value(c.id), c.expected, 1e-4f);
    // Exactly one change inside one gesture, even where the result equals the old value, as for
    // vca_threshold: 10 is clamped to 0, which is also its default.
    EXPECT_EQ(host.events, gestureWrites({c.id}));
}

// The cases cover rounding to the parameter's step (2.345 to 2.35, 12.4 to 12), clamping at both
// ends (-75 to -60, mode 9 to 3) and values that are already valid and pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, SetParameterValue,
    ::testing::Values(WriteCase{"vca_ratio", 2.345f, 2.35f}, WriteCase{"vca_threshold", 10.0f, 0.0f},
                      WriteCase{"vca_threshold", -75.0f, -60.0f}, WriteCase{"headroom", 12.4f, 12.0f},
                      WriteCase{"vca_sidechain_hp", 99.6f, 100.0f}, WriteCase{"fet_ratio", 3.0f, 3.0f},
                      WriteCase{"mode", 9.0f, 3.0f}, WriteCase{"opto_is_limit", 1.0f, 1.0f},
                      WriteCase{"vox_comp", -11.3f, -11.3f}));

TEST_F(SettingsRecords, SetParameterValueSkipsUnknownIdsAndNonFiniteValues)
{
    HostRecorder host(processor);
    const auto before = allValues();

    processor.setParameterValue("no_such_parameter", 1.0f);
    processor.setParameterValue("vca_threshold", std::numeric_limits<float>::quiet_NaN());
    processor.setParameterValue("vca_ratio", std::numeric_limits<float>::infinity());

    // A refused write must not even open a gesture, because the host could take that for an edit.
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(allValues(), before);
}

// --- Re-announcing every parameter -------------------------------------------------

TEST_F(SettingsRecords, NotifyHostOfAllParametersAnnouncesEachValueInItsOwnGesture)
{
    processor.setParameterValue("vca_threshold", -21.0f);
    const auto before = allValues();

    // HostRecorder discards values, so a second listener collects them in the order in which they
    // are announced.
    std::vector<float> announced;
    struct ValueRecorder : juce::AudioProcessorListener
    {
        std::vector<float>* values;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float v) override
        {
            values->push_back(v);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } valueRecorder;
    valueRecorder.values = &announced;
    processor.addListener(&valueRecorder);
    HostRecorder host(processor);

    processor.notifyHostOfAllParameters();
    processor.removeListener(&valueRecorder);

    EXPECT_EQ(host.events, gestureWrites(allIds()));
    ASSERT_EQ(announced.size(), ParameterIds::all.size());
    // Matching by index works because the processor creates its parameters in the order of
    // ParameterIds::all. The announced values are normalised, which is why they are compared with
    // getValue.
    const auto parameters = processor.getParameters();
    for (size_t i = 0; i < announced.size(); ++i)
        EXPECT_EQ(announced[i], parameters[(int)i]->getValue()) << ParameterIds::all[i];
    EXPECT_EQ(allValues(), before);
}

// --- The recall merge ---------------------------------------------------------------

juce::ValueTree makeState(float theme, float threshold)
{
    juce::ValueTree state("Parameters");
    for (auto [id, v] : {std::pair{"theme", theme}, std::pair{"vca_threshold", threshold}})
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        child.setProperty("value", v, nullptr);
        state.appendChild(child, nullptr);
    }
    return state;
}

// Reads the value straight from a tree, which also works for slots that are not live. A missing
// child fails the test and gives 0.
float paramOf(const juce::ValueTree& state, const char* id)
{
    for (auto child : state)
        if (child.getProperty("id").toString() == id)
            return (float)child.getProperty("value");
    ADD_FAILURE() << "no child " << id;
    return 0.0f;
}

// The two trees disagree on everything, so each result shows its source. From the current state
// come theme, the properties that begin with "ui_" and listen_target_gr, and the rest comes from
// the snapshot.
TEST(MergeUiState, KeepsThemeAndUiPropertiesOfTheCurrentStateAndEverythingElseOfTheSnapshot)
{
    auto snapshot = makeState(0.0f, -5.0f);
    snapshot.setProperty("ui_web_config", "snapshot config", nullptr);
    snapshot.setProperty("ui_only_in_snapshot", "kept", nullptr);
    snapshot.setProperty("listen_target_gr", 3.0, nullptr);
    snapshot.setProperty("presetName", "Snapshot preset", nullptr);
    snapshot.setProperty("other", "snapshot other", nullptr);

    auto current = makeState(1.0f, -9.0f);
    current.setProperty("ui_web_config", "current config", nullptr);
    current.setProperty("ui_only_in_current", "added", nullptr);
    current.setProperty("listen_target_gr", 6.0, nullptr);
    current.setProperty("presetName", "Current preset", nullptr);
    current.setProperty("other", "current other", nullptr);
    // This and the next two names almost match. They show that the prefix is case-sensitive and
    // must stand at the start, and that listen_target_gr has to match as a whole.
    current.setProperty("UI_upper_case", "not ui", nullptr);
    current.setProperty("listen_target_gr_extra", "not exact", nullptr);
    current.setProperty("xui_prefixed", "not a prefix", nullptr);

    const auto merged = KeltoCompAudioProcessor::mergeUiState(snapshot, current);

    EXPECT_EQ(paramOf(merged, "theme"), 1.0f);
    EXPECT_EQ(paramOf(merged, "vca_threshold"), -5.0f);
    EXPECT_EQ(merged["ui_web_config"].toString(), "current config");
    // Properties of the interface that only the snapshot has are kept. The merge adds and
    // overwrites but does not remove.
    EXPECT_EQ(merged["ui_only_in_snapshot"].toString(), "kept");
    EXPECT_EQ(merged["ui_only_in_current"].toString(), "added");
    EXPECT_EQ((double)merged["listen_target_gr"], 6.0);
    EXPECT_EQ(merged["presetName"].toString(), "Snapshot preset");
    EXPECT_EQ(merged["other"].toString(), "snapshot other");
    EXPECT_FALSE(merged.hasProperty("UI_upper_case"));
    EXPECT_FALSE(merged.hasProperty("listen_target_gr_extra"));
    EXPECT_FALSE(merged.hasProperty("xui_prefixed"));

    // A deep copy: neither input changes, and the result shares nothing with them.
    EXPECT_EQ(paramOf(snapshot, "theme"), 0.0f);
    EXPECT_EQ(snapshot["ui_web_config"].toString(), "snapshot config");
    // A ValueTree is a reference to shared data, so with a shallow copy this write would show up
    // in the snapshot as 7.
    auto mergedChild = merged.getChild(1);
    mergedChild.setProperty("value", 7.0f, nullptr);
    EXPECT_EQ(paramOf(snapshot, "vca_threshold"), -5.0f);
}

// theme is carried over only into a child that the snapshot already has, so an empty snapshot
// stays empty.
TEST(MergeUiState, AddsNoThemeThatTheSnapshotLacks)
{
    juce::ValueTree snapshot("Parameters");
    const auto merged = KeltoCompAudioProcessor::mergeUiState(snapshot, makeState(1.0f, -9.0f));
    EXPECT_EQ(merged.getNumChildren(), 0);
}

// --- A/B slots ---------------------------------------------------------------------

// One step of a script: 'e' edits vca_threshold to the value, 'A' and 'B'
// select a slot, 'c' copies to the other slot.
struct Step
{
    char action;
    // Read by 'e' only. The other actions leave it at 0.
    float threshold = 0.0f;
};

// The name is used as the test's name too, so it may contain only letters, digits and underscores
// and must be unique.
struct SlotCase
{
    const char* name;
    std::vector<Step> steps;
    float expectedThreshold;
    // 1 stands for slot A and 2 for slot B.
    int expectedActive;
};

void PrintTo(const SlotCase& c, std::ostream* os)
{
    *os << c.name;
}

class SlotScript : public SettingsRecords, public ::testing::WithParamInterface<SlotCase>
{
};

// Plays the script and checks the end state only. In CopyInAFillsB, the copy is taken at -15, the
// later edit to -50 stays in A, and selecting B then gives -15. In BFromNoneRecallsDefaults, the
// first visit to B gives the default of 0 although -10 was set before.
TEST_P(SlotScript, EndsWithTheSlotsValues)
{
    for (const auto& step : GetParam().steps)
    {
        switch (step.action)
        {
            case 'e':
                processor.setParameterValue("vca_threshold", step.threshold);
                break;
            case 'A':
                processor.selectSlotA();
                break;
            case 'B':
                processor.selectSlotB();
                break;
            case 'c':
                processor.copyToOtherSlot();
                break;
            default:
                // Leaves the test body at once, so a mistyped script cannot pass by accident.
                FAIL() << "bad step";
        }
    }
    EXPECT_FLOAT_EQ(value("vca_threshold"), GetParam().expectedThreshold);
    EXPECT_EQ(processor.activeSlot, GetParam().expectedActive);
}

// vca_threshold defaults to 0 dB.
INSTANTIATE_TEST_SUITE_P(
    Slots, SlotScript,
    ::testing::Values(
        SlotCase{"AFromNoneKeepsValues", {{'e', -10}, {'A'}}, -10, 1},
        SlotCase{"BFromNoneRecallsDefaults", {{'e', -10}, {'B'}}, 0, 2},
        SlotCase{"AAfterBBringsTheStoredSettingBack", {{'e', -10}, {'B'}, {'A'}}, -10, 1},
        SlotCase{"EditsMadeInBAreKept", {{'e', -10}, {'B'}, {'e', -30}, {'A'}, {'B'}}, -30, 2},
        SlotCase{"EditsMadeInAAreKept", {{'e', -10}, {'A'}, {'e', -20}, {'B'}, {'A'}}, -20, 1},
        SlotCase{"CopyFromNoneMakesAActive", {{'e', -10}, {'c'}}, -10, 1},
        SlotCase{"CopyFromNoneFillsB", {{'e', -10}, {'c'}, {'e', -40}, {'B'}}, -10, 2},
        SlotCase{"CopyFromNoneFillsA", {{'e', -10}, {'c'}, {'B'}, {'e', -40}, {'A'}}, -10, 1},
        SlotCase{"CopyInAFillsB", {{'e', -10}, {'A'}, {'e', -15}, {'c'}, {'e', -50}, {'B'}}, -15, 2},
        SlotCase{"CopyInBFillsA", {{'e', -10}, {'B'}, {'e', -25}, {'c'}, {'e', -45}, {'A'}}, -25, 1},
        SlotCase{"CopyInBKeepsBActive", {{'e', -10}, {'B'}, {'e', -25}, {'c'}}, -25, 2},
        SlotCase{"SelectingActiveAAgainKeepsEdits", {{'A'}, {'e', -20}, {'A'}}, -20, 1},
        SlotCase{"SelectingActiveBAgainKeepsEdits", {{'B'}, {'e', -30}, {'B'}}, -30, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsRecords, SelectingAFromNoneChangesNoValueButClearsHistoryAndReannouncesAll)
{
    editEverything();
    ASSERT_TRUE(processor.undoManager.canUndo());
    // Taken after the edits, so it holds values away from the defaults and an unwanted recall
    // would be noticed.
    const auto before = allValues();
    HostRecorder host(processor);

    processor.selectSlotA();

    EXPECT_EQ(allValues(), before);
    // The history goes even though no value moved, so undo cannot step back across the choice of a
    // slot.
    EXPECT_FALSE(processor.undoManager.canUndo());
    // All parameters are announced again, so the host hears of each one although nothing changed.
    EXPECT_EQ(host.events, gestureWrites(allIds()));
    EXPECT_EQ(processor.activeSlot, 1);
}

TEST_F(SettingsRecords, SelectingBFromNoneStoresAAndMovesEverythingButThemeToDefaults)
{
    editEverything();
    // These are properties of the tree and not parameters. The recall replaces the tree, so they
    // last only if the merge carries them over.
    processor.apvts.state.setProperty("ui_web_config", "{\"scale\":1.25}", nullptr);
    processor.apvts.state.setProperty("ui_preset_name", "Lead", nullptr);
    processor.apvts.state.setProperty("listen_target_gr", 6.0, nullptr);
    const auto edited = allValues();
    HostRecorder host(processor);

    processor.selectSlotB();

    for (auto* parameter : processor.getParameters())
    {
        // getParameters gives the base type, which has neither the id nor the conversion to real
        // units.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        const float expected = ranged->paramID == "theme"
                                   ? edited.at("theme")
                                   : ranged->convertFrom0to1(ranged->getDefaultValue());
        EXPECT_FLOAT_EQ(value(ranged->paramID.toRawUTF8()), expected) << ranged->paramID;
    }
    EXPECT_EQ(processor.apvts.state["ui_web_config"].toString(), "{\"scale\":1.25}");
    EXPECT_EQ(processor.apvts.state["ui_preset_name"].toString(), "Lead");
    EXPECT_EQ((double)processor.apvts.state["listen_target_gr"], 6.0);
    EXPECT_FALSE(processor.undoManager.canUndo());

    // The moves to the slot's values come first, without gestures, then every
    // parameter is re-announced inside its own gesture.
    const auto announcements = gestureWrites(allIds());
    // There must be at least one event before the announcements. Otherwise the split below would
    // leave the first part empty and its checks would prove nothing.
    ASSERT_GT(host.events.size(), announcements.size());
    const auto split = host.events.end() - (std::ptrdiff_t)announcements.size();
    EXPECT_EQ(std::vector<HostEvent>(split, host.events.end()), announcements);
    for (auto it = host.events.begin(); it != split; ++it)
        EXPECT_EQ(it->kind, HostEvent::changed);
    // vca_threshold was edited and so has to move back to its default, which makes it a sure
    // member of the first part.
    EXPECT_NE(std::find(host.events.begin(), split, HostEvent{HostEvent::changed, indexOf("vca_threshold")}),
              split);

    processor.selectSlotA();
    // Going to B stored the edited values in A without an explicit selection of A, so they all
    // come back.
    EXPECT_EQ(allValues(), edited);
}

TEST_F(SettingsRecords, RecallKeepsCurrentUiDataAndTheme)
{
    processor.apvts.state.setProperty("ui_history_visible", true, nullptr);
    processor.setParameterValue("vca_ratio", 6.0f);
    // Leaving for B stores the state in A, including ui_history_visible as true.
    processor.selectSlotB();

    processor.setParameterValue("theme", 1.0f);
    processor.apvts.state.setProperty("ui_history_visible", false, nullptr);
    processor.apvts.state.setProperty("ui_added_in_b", "b", nullptr);
    // A brings back its ratio, but theme and the interface properties stay as they were last set
    // in B and not as A stored them.
    processor.selectSlotA();

    EXPECT_FLOAT_EQ(value("vca_ratio"), 6.0f);
    EXPECT_EQ(value("theme"), 1.0f);
    EXPECT_FALSE((bool)processor.apvts.state["ui_history_visible"]);
    EXPECT_EQ(processor.apvts.state["ui_added_in_b"].toString(), "b");
}

// B starts from the values that the processor had when it was built, not from the state that the
// host restored afterwards.
TEST_F(SettingsRecords, FirstBAfterAHostRestoreStillStartsFromConstructionDefaults)
{
    processor.setParameterValue("vca_threshold", -33.0f);
    processor.setParameterValue("fet_input", 40.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    KeltoCompAudioProcessor restored;
    restored.setStateInformation(saved.getData(), (int)saved.getSize());
    ASSERT_FLOAT_EQ(restored.apvts.getRawParameterValue("vca_threshold")->load(), -33.0f);

    restored.selectSlotB();
    EXPECT_FLOAT_EQ(restored.apvts.getRawParameterValue("vca_threshold")->load(), 0.0f);
    EXPECT_FLOAT_EQ(restored.apvts.getRawParameterValue("fet_input")->load(), 18.0f);

    // The restored values are not lost by this, because moving to B stored them in A.
    restored.selectSlotA();
    EXPECT_FLOAT_EQ(restored.apvts.getRawParameterValue("vca_threshold")->load(), -33.0f);
}

TEST_F(SettingsRecords, CopyToOtherSlotTouchesNeitherHostNorHistory)
{
    editEverything();
    HostRecorder host(processor);

    // With no slot selected yet, this fills both slots from the live values. Nothing is written to
    // a parameter, so there is nothing to announce or undo.
    processor.copyToOtherSlot();

    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(processor.undoManager.canUndo());
    EXPECT_EQ(paramOf(processor.slotA, "vca_threshold"), paramOf(processor.slotB, "vca_threshold"));
    // The slots are snapshots, not views of the live state.
    processor.setParameterValue("vca_threshold", -59.0f);
    // Writes the new value into the live tree. A slot that merely referred to that tree would now
    // show -59 as well.
    processor.apvts.copyState();
    EXPECT_NE(paramOf(processor.slotB, "vca_threshold"), -59.0f);
}

// --- Applying a settings record ---------------------------------------------------------

struct RecordCase
{
    const char* name;
    ai::ListenCandidate record;
    std::vector<std::pair<juce::String, float>> writes; // in order, mode last
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fills the fields of all four modes, whatever the mode, so that a write belonging to another mode
// would show as a changed value.
ai::ListenCandidate recordFor(int mode)
{
    ai::ListenCandidate r;
    r.mode = mode;
    r.voxComp = -17.2f;
    r.voxGate = -41.0f;
    r.voxGain = -4.5f;
    r.voxMix = 85.0f;
    r.voxSmooth = true;
    r.vcaThreshold = -27.3f;
    r.vcaRatio = 5.55f;
    r.vcaAttack = 12.5f;
    r.vcaRelease = 222.2f;
    r.vcaMakeup = 3.3f;
    r.vcaSidechainHp = 85.0f;
    r.vcaMix = 77.0f;
    r.fetInput = 31.4f;
    r.fetRatioIndex = 2;
    r.fetAttack = 4.4f;
    r.fetRelease = 6.6f;
    r.fetOutput = 26.0f;
    r.fetSidechainHp = 110.0f;
    r.fetMix = 66.0f;
    r.optoPeakReduction = 58.5f;
    r.optoGain = 47.5f;
    r.optoIsLimit = true;
    r.optoMix = 55.0f;
    r.optoSidechainHp = 95.0f;
    return r;
}

// A VCA record that differs from the usual one only in its release.
ai::ListenCandidate withVcaRelease(float release)
{
    auto r = recordFor(1);
    r.vcaRelease = release;
    return r;
}

class ApplySettings : public SettingsRecords, public ::testing::WithParamInterface<RecordCase>
{
};

TEST_P(ApplySettings, WritesTheModesParametersThenTheModeEachInItsOwnGesture)
{
    // Moves everything off its defaults first. Parameters that the record resets to fixed values,
    // such as the trims, would otherwise look untouched.
    editEverything();
    const auto before = allValues();
    HostRecorder host(processor);

    processor.applySettingsToParameters(GetParam().record);

    std::vector<juce::String> ids;
    // Starts from the old values and replaces only the listed ones, so the final loop also proves
    // that no other parameter moved.
    auto expected = before;
    for (const auto& [id, v] : GetParam().writes)
    {
        ids.push_back(id);
        expected[id] = v;
    }
    // The order counts as well: the mode's parameters in turn and then mode itself.
    EXPECT_EQ(host.events, gestureWrites(ids));
    for (const auto& [id, v] : allValues())
        EXPECT_NEAR(v, expected.at(id), 1e-3f) << id;
}

// The expected writes include trims of 0, stereo links of 100 and a FET headroom of 16, none of
// which recordFor sets. A release of 0 is written as 2000, the slowest. A mode out of range, 7 or
// -2, writes only mode, clamped to 3 or 0, and none of the settings.
INSTANTIATE_TEST_SUITE_P(
    Records, ApplySettings,
    ::testing::Values(RecordCase{"Vox",
                                 recordFor(0),
                                 {{"vox_comp", -17.2f},
                                  {"vox_gate", -41.0f},
                                  {"vox_gain", -4.5f},
                                  {"vox_mix", 85.0f},
                                  {"vox_smooth", 1.0f},
                                  {"mode", 0.0f}}},
                      RecordCase{"Vca",
                                 recordFor(1),
                                 {{"vca_threshold", -27.3f},
                                  {"vca_ratio", 5.55f},
                                  {"vca_attack", 12.5f},
                                  {"vca_release", 222.2f},
                                  {"vca_makeup", 3.3f},
                                  {"vca_sidechain_hp", 85.0f},
                                  {"vca_output_trim", 0.0f},
                                  {"vca_stereo_link", 100.0f},
                                  {"vca_mix", 77.0f},
                                  {"mode", 1.0f}}},
                      RecordCase{"VcaReleaseZeroIsSlowest",
                                 withVcaRelease(0.0f),
                                 {{"vca_threshold", -27.3f},
                                  {"vca_ratio", 5.55f},
                                  {"vca_attack", 12.5f},
                                  {"vca_release", 2000.0f},
                                  {"vca_makeup", 3.3f},
                                  {"vca_sidechain_hp", 85.0f},
                                  {"vca_output_trim", 0.0f},
                                  {"vca_stereo_link", 100.0f},
                                  {"vca_mix", 77.0f},
                                  {"mode", 1.0f}}},
                      RecordCase{"Fet",
                                 recordFor(2),
                                 {{"fet_input", 31.4f},
                                  {"fet_ratio", 2.0f},
                                  {"fet_attack", 4.4f},
                                  {"fet_release", 6.6f},
                                  {"fet_output", 26.0f},
                                  {"fet_sidechain_hp", 110.0f},
                                  {"fet_output_trim", 0.0f},
                                  {"fet_stereo_link", 100.0f},
                                  {"headroom", 16.0f},
                                  {"fet_mix", 66.0f},
                                  {"mode", 2.0f}}},
                      RecordCase{"Opto",
                                 recordFor(3),
                                 {{"opto_peak_reduction", 58.5f},
                                  {"opto_gain", 47.5f},
                                  {"opto_is_limit", 1.0f},
                                  {"opto_output_trim", 0.0f},
                                  {"opto_stereo_link", 100.0f},
                                  {"opto_sidechain_hp", 95.0f},
                                  {"opto_mix", 55.0f},
                                  {"mode", 3.0f}}},
                      RecordCase{"ModeAboveRangeWritesOnlyTheClampedMode", recordFor(7), {{"mode", 3.0f}}},
                      RecordCase{"ModeBelowRangeWritesOnlyTheClampedMode", recordFor(-2), {{"mode", 0.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsRecords, OneUndoAfterASettingsRecordRestoresEveryValueItWrote)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        editEverything();
        // Starts from a mode two places away, for example 2 for record 0, so that the record
        // really changes mode and the undo has to bring it back.
        processor.setParameterValue("mode", (float)((mode + 2) % 4));
        // Writes the mode change into the tree, so that it lies before the record in the history.
        processor.apvts.copyState();
        const auto before = allValues();

        processor.applySettingsToParameters(recordFor(mode));
        const auto applied = allValues();
        // Without a real change, the undo check below would pass for no reason.
        ASSERT_NE(applied, before);

        processor.undoManager.undo();
        EXPECT_EQ(allValues(), before);

        processor.undoManager.redo();
        // The redo must bring back the mode together with its settings, since they form a single
        // step.
        EXPECT_EQ(allValues(), applied);
    }
}

TEST_F(SettingsRecords, SettingsRecordIsAnUndoStepOfItsOwn)
{
    editEverything();
    const auto edited = allValues();

    // An edit the parameter state has not yet written into its tree belongs
    // to the step before the record.
    processor.undoManager.beginNewTransaction();
    // Left pending on purpose, with no copyState after it. Applying the record has to write it
    // into the tree before it opens its own undo step.
    processor.setParameterValue("opto_gain", 63.0f);
    const auto beforeRecord = allValues();

    processor.applySettingsToParameters(recordFor(1));
    processor.undoManager.undo();
    // opto_gain is still 63. If the pending edit had been taken into the record's step, this undo
    // would have removed it too.
    EXPECT_EQ(allValues(), beforeRecord);

    // Edits after the record form another step again.
    processor.undoManager.redo();
    processor.setParameterValue("vca_threshold", -1.0f);
    processor.apvts.copyState();
    processor.undoManager.undo();
    // Only the later edit is undone, so the threshold is back at the record's value and not at the
    // one before the record.
    EXPECT_NEAR(value("vca_threshold"), -27.3f, 1e-3f);

    // The first of these undoes the record and the second the opto_gain edit, which leaves the
    // state that editEverything made.
    processor.undoManager.undo();
    processor.undoManager.undo();
    EXPECT_EQ(allValues(), edited);
}

TEST_F(SettingsRecords, SettingsRecordHoldsTheAudioCallbackLockWhileItWrites)
{
    struct LockProbe : juce::AudioProcessorParameter::Listener
    {
        KeltoCompAudioProcessor* processor = nullptr;
        std::vector<bool> audioThreadCouldEnter;

        // Runs on the writing thread in the middle of the write, which is the moment when the lock
        // has to be held.
        void parameterValueChanged(int, float) override
        {
            // Tries from another thread, because juce::CriticalSection lets the thread that holds
            // it enter again, and a try from here would succeed.
            auto attempt = std::async(std::launch::async,
                                      [this]
                                      {
                                          const bool entered = processor->getCallbackLock().tryEnter();
                                          // A lock that was obtained has to be given back by the
                                          // same thread, or later callers would wait for ever.
                                          if (entered)
                                              processor->getCallbackLock().exit();
                                          return entered;
                                      });
            // Waits for the other thread, so there is one answer per write. This cannot deadlock,
            // because tryEnter returns at once.
            audioThreadCouldEnter.push_back(attempt.get());
        }
        void parameterGestureChanged(int, bool) override {}
    } probe;
    probe.processor = &processor;

    auto* threshold = processor.apvts.getParameter("vca_threshold");
    auto* mode = processor.apvts.getParameter("mode");
    // vca_threshold is the first parameter that a VCA record writes and mode the last, so the two
    // probes cover both ends of the write.
    threshold->addListener(&probe);
    mode->addListener(&probe);
    processor.applySettingsToParameters(recordFor(1));
    threshold->removeListener(&probe);
    mode->removeListener(&probe);

    // Two writes were seen and the lock was taken during each. An empty list, from probes that
    // never ran, fails as well.
    EXPECT_EQ(probe.audioThreadCouldEnter, (std::vector<bool>{false, false}));

    // Tries again after the call, to show that the lock has been released.
    auto after = std::async(std::launch::async,
                            [this]
                            {
                                const bool entered = processor.getCallbackLock().tryEnter();
                                if (entered)
                                    processor.getCallbackLock().exit();
                                return entered;
                            });
    EXPECT_TRUE(after.get());
}

TEST_F(SettingsRecords, SettingsRecordReachesTheSavedState)
{
    processor.applySettingsToParameters(recordFor(2));
    juce::MemoryBlock saved;
    // Called with no copyState in between, so the record's values have to reach the saved data
    // without the test's help.
    processor.getStateInformation(saved);

    KeltoCompAudioProcessor restored;
    restored.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(restored.apvts.getRawParameterValue("mode")->load(), 2.0f);
    EXPECT_NEAR(restored.apvts.getRawParameterValue("fet_input")->load(), 31.4f, 1e-3f);
}

} // namespace

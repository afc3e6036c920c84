/*
 * Applies each factory preset to a live audio processor and compares the outcome with tables typed
 * out here. One table holds the values, another names the parameter behind each column, and a
 * third gives the order of writes; a row's mode number joins them. The fixture shifts the
 * parameters, takes a snapshot, overlays the row's values, then applies the preset while a
 * listener logs what a host would hear. Separate tests check how presets are grouped by mode and
 * what a default record holds.
 */
#include "core/FactoryPresets.h"
#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
struct PresetRow
{
    // Passed to getFactoryPreset and also used as the test's name, so it must be unique within the
    // table.
    int index;
    const char* name;
    int mode;
    std::vector<float> values; // in the order of the mode's columns below
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PresetRow's namespace;
// failures then name the preset instead of dumping the struct's bytes.
void PrintTo(const PresetRow& row, std::ostream* os)
{
    *os << row.index << " " << row.name;
}

// Columns of each mode's table; the constant columns follow the table's own.
const std::map<int, std::vector<const char*>> columns{
    {0, {"vox_gate", "vox_comp", "vox_gain", "vox_mix", "vox_smooth"}},
    {1,
     {"vca_threshold", "vca_ratio", "vca_attack", "vca_release", "vca_makeup", "knee", "vca_sidechain_hp",
      "vca_mix", "sidechain_enabled", "vca_output_trim", "vca_stereo_link"}},
    {2,
     {"fet_input", "fet_ratio", "fet_attack", "fet_release", "fet_output", "fet_mix", "fet_sidechain_hp",
      "headroom", "fet_output_trim", "fet_stereo_link", "sidechain_enabled"}},
    {3,
     {"opto_peak_reduction", "opto_gain", "opto_is_limit", "opto_mix", "opto_sidechain_hp",
      "opto_output_trim", "opto_stereo_link", "sidechain_enabled"}},
};

// Values are in each parameter's own units, not normalised. Row 14 reads as vca_threshold -26,
// vca_ratio 8, vca_attack 5, and so on up to vca_stereo_link 100. fet_ratio holds a choice index
// instead: the 8:1 rows have 1 and the 20:1 row has 3. A new column needs a value in all eight
// rows of its mode.
const std::vector<PresetRow> factoryTable{
    {0, "Default Settings", 0, {-80, 0, 0, 100, 0}},
    {1, "Modern Pop In-Your-Face Vocal", 0, {-48, -9, -3, 100, 0}},
    {2, "Aggressive Trap / Rap Vocal", 0, {-44, -14, -5.5f, 100, 0}},
    {3, "Intimate Acoustic Ballad", 0, {-56, -6, -1.5f, 100, 1}},
    {4, "Heavy Rock Screamer", 0, {-38, -16, -6.5f, 90, 0}},
    {5, "Podcast / Voiceover Leveler", 0, {-46, -8.5f, -2, 100, 1}},
    {6, "Smooth R&B Lead Vocal", 0, {-52, -10, -2.5f, 95, 1}},
    {7, "Broadcast Dialogue Leveler", 0, {-50, -11, -3, 100, 1}},

    {8, "Default Settings", 1, {0, 2, 30, 150, 0, 6, 0, 100, 0, 0, 100}},
    {9, "Master Bus Glue", 1, {-12, 2, 30, 100, 2, 4, 60, 100, 1, 0, 100}},
    {10, "Punchy Drum Bus", 1, {-18, 4, 10, 100, 4, 4, 100, 100, 1, 0, 100}},
    {11, "Snare Crack & Body", 1, {-16, 4, 30, 100, 3, 2, 60, 100, 1, 0, 100}},
    {12, "Tight Funk Bass", 1, {-18, 4, 10, 150, 3.5f, 4, 50, 100, 1, 0, 100}},
    {13, "Pop Vocal Consistency", 1, {-20, 3, 15, 120, 4.5f, 8, 100, 100, 1, 0, 100}},
    {14, "Parallel Drum Smash", 1, {-26, 8, 5, 80, 6, 2, 90, 38, 1, 0, 100}},
    {15, "Acoustic Guitar Glue", 1, {-16, 2.5f, 20, 140, 2.5f, 8, 80, 100, 1, 0, 100}},

    {16, "Default Settings", 2, {18, 0, 3, 4, 30, 100, 60, 16, 0, 100, 1}},
    {17, "Dr. Pepper Snare 4:1", 2, {30, 0, 3, 5, 28, 100, 90, 16, 0, 100, 1}},
    {18, "British All-Buttons Smasher", 2, {36, 4, 6, 5, 24, 100, 60, 12, 0, 100, 1}},
    {19, "Aggressive Vocal 8:1", 2, {28, 1, 3.5f, 5.5f, 27, 100, 120, 16, 0, 100, 1}},
    {20, "Slammed Drum Room (20:1)", 2, {38, 3, 5, 6.5f, 24, 100, 50, 14, 0, 100, 1}},
    {21, "Parallel Heavy Crush", 2, {40, 2, 4, 6, 28, 40, 70, 14, 0, 100, 1}},
    {22, "Punchy Bass Attack (8:1)", 2, {28, 1, 2, 4.5f, 28, 100, 90, 16, 0, 100, 1}},
    {23, "Lead Rock Guitar Snap", 2, {26, 0, 4, 5.5f, 28, 100, 90, 16, 0, 100, 1}},

    {24, "Default Settings", 3, {50, 40, 0, 100, 60, 0, 100, 1}},
    {25, "Classic Smooth Vocal", 3, {50, 42, 0, 100, 100, 0, 100, 1}},
    {26, "Warm Creamy Bass", 3, {55, 44, 0, 100, 60, 0, 100, 1}},
    {27, "Lush Acoustic Strings", 3, {38, 41.5f, 0, 100, 120, 0, 100, 1}},
    {28, "Electric Piano Leveler", 3, {45, 42, 0, 100, 80, 0, 100, 1}},
    {29, "Silky Vocal Warmth", 3, {52, 43, 0, 100, 90, 0, 100, 1}},
    {30, "Opto Master Peak Limiter", 3, {60, 45, 1, 100, 60, 0, 100, 1}},
    {31, "Master Bus Velvet Glue", 3, {32, 41.5f, 0, 100, 55, 0, 100, 1}},
};

// The order in which a preset of each mode writes its parameters.
const std::map<int, std::vector<const char*>> writeOrder{
    {0, {"mode", "vox_gate", "vox_comp", "vox_gain", "vox_mix", "vox_smooth"}},
    {1,
     {"mode", "vca_threshold", "vca_ratio", "vca_attack", "vca_release", "vca_makeup", "knee",
      "vca_sidechain_hp", "vca_stereo_link", "vca_output_trim", "vca_mix", "sidechain_enabled"}},
    {2,
     {"mode", "fet_input", "fet_ratio", "fet_attack", "fet_release", "fet_output", "fet_output_trim",
      "fet_mix", "fet_sidechain_hp", "fet_stereo_link", "headroom", "sidechain_enabled"}},
    {3,
     {"mode", "opto_peak_reduction", "opto_gain", "opto_is_limit", "opto_output_trim", "opto_mix",
      "opto_sidechain_hp", "opto_stereo_link", "sidechain_enabled"}},
};

// Gives the position in ParameterIds::all, which the test compares with indices reported by the
// processor, so that list must follow the processor's parameter order.
int indexOf(const char* id)
{
    for (int i = 0; i < (int)ParameterIds::all.size(); ++i)
        if (juce::String(id) == ParameterIds::all[(size_t)i])
            return i;
    ADD_FAILURE() << "unknown id " << id;
    return -1;
}

class HostRecorder : public juce::AudioProcessorListener
{
public:
    // Listens from construction to destruction, so the processor must outlive this object, and
    // earlier changes are not logged.
    explicit HostRecorder(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostRecorder() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        changes.push_back(index);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<int> changes;
    int gestures = 0;

private:
    juce::AudioProcessor& processor;
};

// GoogleTest builds a new fixture for each row, so no preset sees values left behind by another.
class FactoryPresetApply : public ::testing::TestWithParam<PresetRow>
{
protected:
    std::map<juce::String, float> allValues() const
    {
        // Filled with copies in real units, so a snapshot stays as it was when parameters change
        // later.
        std::map<juce::String, float> values;
        for (const auto* id : ParameterIds::all)
            values[id] = processor.apvts.getRawParameterValue(id)->load();
        return values;
    }

    // Moves every parameter to a value that no preset writes, so that a
    // missing write shows.
    void moveEverythingOffPresetValues()
    {
        // This is a normalised position from 0 to 1; the real value it gives depends on the
        // parameter's range and step.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost(0.37f);
    }

    KeltoCompAudioProcessor processor;
};

TEST_P(FactoryPresetApply, WritesTheTablesValuesAndLeavesEveryOtherParameter)
{
    const auto& row = GetParam();
    const auto& preset = getFactoryPreset(row.index);
    EXPECT_EQ(preset.name, row.name);
    EXPECT_EQ(preset.mode, row.mode);

    moveEverythingOffPresetValues();
    // Taken after the shift, so a parameter the preset does not own is expected to keep its
    // shifted value.
    auto expected = allValues();
    expected["mode"] = (float)row.mode;
    const auto& ids = columns.at(row.mode);
    // Stops the test here, because the loop below would read past the end of a short row.
    ASSERT_EQ(ids.size(), row.values.size());
    for (size_t i = 0; i < ids.size(); ++i)
        expected[ids[i]] = row.values[i];

    // Built after the shift so that the log holds the preset's own writes and nothing else.
    HostRecorder host(processor);
    preset.applyPresetToParameters(processor.apvts);

    // The tolerance covers rounding when a value is normalised and converted back.
    for (const auto& [id, v] : allValues())
        EXPECT_NEAR(v, expected.at(id), 1e-3f) << id;

    std::vector<int> order;
    for (const auto* id : writeOrder.at(row.mode))
        order.push_back(indexOf(id));
    // Whole lists are compared, so a repeated, extra or missing notification fails just as a wrong
    // order does.
    EXPECT_EQ(host.changes, order);
    EXPECT_EQ(host.gestures, 0);
}

// Test names must be unique and free of spaces, which rules out the preset names: "Default
// Settings" alone occurs four times.
INSTANTIATE_TEST_SUITE_P(Table, FactoryPresetApply, ::testing::ValuesIn(factoryTable),
                         [](const auto& info) { return "Index" + std::to_string(info.param.index); });

TEST(FactoryPresets, ThirtyTwoPresetsEightPerModeInTableOrder)
{
    ensureFactoryPresets();
    ASSERT_EQ(getNumFactoryPresets(), 32);
    // Integer division gives the mode: index 7 gives 0, index 8 gives 1 and index 31 gives 3.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(getFactoryPreset(i).mode, i / 8) << i;
}

TEST(FactoryPresets, DefaultRecordHoldsTheDocumentedDefaults)
{
    // These defaults are not those of the "Default Settings" preset for mode 1: the record has
    // threshold -18 and ratio 4, while row 8 of the table has 0 and 2.
    const FactoryPreset p;
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.mode, 1);
    const std::vector<std::pair<float, float>> floats{
        {p.vcaThreshold, -18}, {p.vcaRatio, 4},     {p.vcaAttack, 10},   {p.vcaRelease, 150},
        {p.knee, 6},           {p.vcaMakeup, 0},    {p.mix, 100},        {p.outputTrim, 0},
        {p.headroom, 16},      {p.sidechainHp, 60}, {p.stereoLink, 100}, {p.fetInput, 18},
        {p.fetAttack, 3},      {p.fetRelease, 4},   {p.fetOutput, 30},   {p.optoPeakReduction, 50},
        {p.optoGain, 40},      {p.voxGate, -80},    {p.voxComp, 0},      {p.voxGain, 0},
        {p.voxMix, 100},
    };
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(floats[i].first, floats[i].second) << "float field " << i;
    EXPECT_EQ(p.fetRatio, 0);
    EXPECT_FALSE(p.sidechainEnabled);
    EXPECT_FALSE(p.optoIsLimit);
    EXPECT_FALSE(p.voxSmooth);
}

} // namespace

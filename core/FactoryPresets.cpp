/*
 * Builds the factory presets and writes a chosen one into the parameters. Small builders, one per
 * mode, fill only the fields their mode uses and leave the rest at the struct's defaults; the
 * results sit in one table that is built on first use and then only read. To apply a preset, its
 * fields are turned into the settings type of its mode, gathered as ordered writes together with
 * two older parameters, and sent to the host one by one. The preset's mode therefore decides which
 * of its fields have any effect.
 */
#include "core/FactoryPresets.h"

#include "core/ModeParameters.h"

namespace
{
// The mix goes to voxMix rather than to the shared mix field, which only the three compressor
// modes read.
FactoryPreset vox(const char* name, float gate, float comp, float gain, float mix, bool smooth)
{
    FactoryPreset p;
    p.name = name;
    p.mode = 0;
    p.voxGate = gate;
    p.voxComp = comp;
    p.voxGain = gain;
    p.voxMix = mix;
    p.voxSmooth = smooth;
    return p;
}

// Takes the knee after the makeup, and the high-pass before the mix. The fet builder has these
// last two the other way round, and since all are floats the compiler would not notice a swap.
FactoryPreset vca(const char* name, float threshold, float ratio, float attack, float release, float makeup,
                  float knee, float sidechainHp, float mix, bool sidechainEnabled)
{
    FactoryPreset p;
    p.name = name;
    p.mode = 1;
    p.vcaThreshold = threshold;
    p.vcaRatio = ratio;
    p.vcaAttack = attack;
    p.vcaRelease = release;
    p.vcaMakeup = makeup;
    p.knee = knee;
    p.sidechainHp = sidechainHp;
    p.mix = mix;
    p.sidechainEnabled = sidechainEnabled;
    return p;
}

// The ratio is an index from 0 to 4, not a ratio: 1 means 8:1. The sidechain switch is set on for
// each preset built here, whereas the VCA builder takes it as an argument.
FactoryPreset fet(const char* name, float input, int ratio, float attack, float release, float output,
                  float mix, float sidechainHp, float headroom)
{
    FactoryPreset p;
    p.name = name;
    p.mode = 2;
    p.fetInput = input;
    p.fetRatio = ratio;
    p.fetAttack = attack;
    p.fetRelease = release;
    p.fetOutput = output;
    p.mix = mix;
    p.sidechainHp = sidechainHp;
    p.headroom = headroom;
    p.sidechainEnabled = true;
    return p;
}

// As with the FET builder, the sidechain switch is set on without an argument.
FactoryPreset opto(const char* name, float peakReduction, float gain, bool limit, float mix,
                   float sidechainHp)
{
    FactoryPreset p;
    p.name = name;
    p.mode = 3;
    p.optoPeakReduction = peakReduction;
    p.optoGain = gain;
    p.optoIsLimit = limit;
    p.mix = mix;
    p.sidechainHp = sidechainHp;
    p.sidechainEnabled = true;
    return p;
}

const std::vector<FactoryPreset>& factoryTable()
{
    // A function-local static is built once; other threads wait for it.
    static const std::vector<FactoryPreset> table = []
    {
        std::vector<FactoryPreset> presets;
        // Filled inside the initialiser, so no caller can see a table that is only partly built.
        buildFactoryPresets(presets);
        return presets;
    }();
    return table;
}

void writeParameter(juce::AudioProcessorValueTreeState& state, Param::Index index, float value)
{
    // An id that the tree does not know yields null and is skipped.
    if (auto* parameter = state.getParameter(describe(index).id))
    {
        const auto& range = parameter->getNormalisableRange();
        // The host takes values from 0 to 1, so the real value is first snapped to a legal step of
        // the range and then normalised. On a linear range from 0 to 50, for instance, 30 would be
        // sent as 0.6.
        parameter->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(value)));
    }
}

// The mix, trim, sidechain high-pass and link fields feed whichever model the preset is for.
template <typename Settings>
Settings withSharedFields(Settings s, const FactoryPreset& p)
{
    // Works on its own copy, so each caller fills its model's fields first and passes the result
    // through here last. No builder sets the trim or the link, so factory presets write their
    // defaults, 0 dB and 100 percent.
    s.outputTrimDb = p.outputTrim;
    s.mixPercent = p.mix;
    s.stereoLinkPercent = p.stereoLink;
    s.sidechainHpHz = p.sidechainHp;
    return s;
}

// The knee and the sidechain switch are not carried over here; applyPresetToParameters adds them
// as separate writes.
VcaSettings vcaSettingsOf(const FactoryPreset& p)
{
    VcaSettings s;
    s.thresholdDb = p.vcaThreshold;
    s.ratio = p.vcaRatio;
    s.attackMs = p.vcaAttack;
    s.releaseMs = p.vcaRelease;
    s.makeupDb = p.vcaMakeup;
    return withSharedFields(s, p);
}

// The headroom is passed on for this model alone.
FetSettings fetSettingsOf(const FactoryPreset& p)
{
    FetSettings s;
    s.inputDial = p.fetInput;
    s.ratioIndex = p.fetRatio;
    s.attackDial = p.fetAttack;
    s.releaseDial = p.fetRelease;
    s.outputDial = p.fetOutput;
    s.headroomDb = p.headroom;
    return withSharedFields(s, p);
}

OptoSettings optoSettingsOf(const FactoryPreset& p)
{
    OptoSettings s;
    s.peakReductionDial = p.optoPeakReduction;
    s.limitMode = p.optoIsLimit;
    s.gainDial = p.optoGain;
    return withSharedFields(s, p);
}

// Skips withSharedFields, because this mode has a mix of its own and the shared fields belong to
// the compressors.
VoxSettings voxSettingsOf(const FactoryPreset& p)
{
    VoxSettings s;
    s.gateThresholdDb = p.voxGate;
    s.compDb = p.voxComp;
    s.gainDb = p.voxGain;
    s.mixPercent = p.voxMix;
    s.smoothEnabled = p.voxSmooth;
    return s;
}

// Places of the two older ids that presets still write, among the mode's own
// writes (WriteOrder::preset): the knee after the VCA makeup, the sidechain
// switch after everything else.
constexpr int kneePlace = 5;
// Must stay above the places of the modes' own writes, or the switch would no longer come last.
constexpr int sidechainSwitchPlace = 100;
} // namespace

void buildFactoryPresets(std::vector<FactoryPreset>& presets)
{
    // Entries are appended, so the room for 4 modes of 8 presets is counted on top of what the
    // vector already holds.
    presets.reserve(presets.size() + 32);

    // The order of the entries is the preset's index: this mode holds 0 to 7, VCA 8 to 15, FET 16
    // to 23 and Opto 24 to 31. An insertion shifts every later index.
    presets.push_back(vox("Default Settings", -80.0f, 0.0f, 0.0f, 100.0f, false));
    presets.push_back(vox("Modern Pop In-Your-Face Vocal", -48.0f, -9.0f, -3.0f, 100.0f, false));
    presets.push_back(vox("Aggressive Trap / Rap Vocal", -44.0f, -14.0f, -5.5f, 100.0f, false));
    presets.push_back(vox("Intimate Acoustic Ballad", -56.0f, -6.0f, -1.5f, 100.0f, true));
    presets.push_back(vox("Heavy Rock Screamer", -38.0f, -16.0f, -6.5f, 90.0f, false));
    presets.push_back(vox("Podcast / Voiceover Leveler", -46.0f, -8.5f, -2.0f, 100.0f, true));
    presets.push_back(vox("Smooth R&B Lead Vocal", -52.0f, -10.0f, -2.5f, 95.0f, true));
    presets.push_back(vox("Broadcast Dialogue Leveler", -50.0f, -11.0f, -3.0f, 100.0f, true));

    // The one VCA entry with the sidechain switch off, and with a high-pass of 0.
    presets.push_back(vca("Default Settings", 0.0f, 2.0f, 30.0f, 150.0f, 0.0f, 6.0f, 0.0f, 100.0f, false));
    presets.push_back(vca("Master Bus Glue", -12.0f, 2.0f, 30.0f, 100.0f, 2.0f, 4.0f, 60.0f, 100.0f, true));
    presets.push_back(vca("Punchy Drum Bus", -18.0f, 4.0f, 10.0f, 100.0f, 4.0f, 4.0f, 100.0f, 100.0f, true));
    presets.push_back(
        vca("Snare Crack & Body", -16.0f, 4.0f, 30.0f, 100.0f, 3.0f, 2.0f, 60.0f, 100.0f, true));
    presets.push_back(vca("Tight Funk Bass", -18.0f, 4.0f, 10.0f, 150.0f, 3.5f, 4.0f, 50.0f, 100.0f, true));
    presets.push_back(
        vca("Pop Vocal Consistency", -20.0f, 3.0f, 15.0f, 120.0f, 4.5f, 8.0f, 100.0f, 100.0f, true));
    // A mix of 38 percent blends the heavily compressed signal with the dry one.
    presets.push_back(vca("Parallel Drum Smash", -26.0f, 8.0f, 5.0f, 80.0f, 6.0f, 2.0f, 90.0f, 38.0f, true));
    presets.push_back(
        vca("Acoustic Guitar Glue", -16.0f, 2.5f, 20.0f, 140.0f, 2.5f, 8.0f, 80.0f, 100.0f, true));

    presets.push_back(fet("Default Settings", 18.0f, 0, 3.0f, 4.0f, 30.0f, 100.0f, 60.0f, 16.0f));
    presets.push_back(fet("Dr. Pepper Snare 4:1", 30.0f, 0, 3.0f, 5.0f, 28.0f, 100.0f, 90.0f, 16.0f));
    // Index 4 selects the All setting; the headroom of 12 is the lowest in this group, where the
    // others use 14 or 16.
    presets.push_back(fet("British All-Buttons Smasher", 36.0f, 4, 6.0f, 5.0f, 24.0f, 100.0f, 60.0f, 12.0f));
    presets.push_back(fet("Aggressive Vocal 8:1", 28.0f, 1, 3.5f, 5.5f, 27.0f, 100.0f, 120.0f, 16.0f));
    presets.push_back(fet("Slammed Drum Room (20:1)", 38.0f, 3, 5.0f, 6.5f, 24.0f, 100.0f, 50.0f, 14.0f));
    presets.push_back(fet("Parallel Heavy Crush", 40.0f, 2, 4.0f, 6.0f, 28.0f, 40.0f, 70.0f, 14.0f));
    presets.push_back(fet("Punchy Bass Attack (8:1)", 28.0f, 1, 2.0f, 4.5f, 28.0f, 100.0f, 90.0f, 16.0f));
    presets.push_back(fet("Lead Rock Guitar Snap", 26.0f, 0, 4.0f, 5.5f, 28.0f, 100.0f, 90.0f, 16.0f));

    presets.push_back(opto("Default Settings", 50.0f, 40.0f, false, 100.0f, 60.0f));
    presets.push_back(opto("Classic Smooth Vocal", 50.0f, 42.0f, false, 100.0f, 100.0f));
    presets.push_back(opto("Warm Creamy Bass", 55.0f, 44.0f, false, 100.0f, 60.0f));
    presets.push_back(opto("Lush Acoustic Strings", 38.0f, 41.5f, false, 100.0f, 120.0f));
    presets.push_back(opto("Electric Piano Leveler", 45.0f, 42.0f, false, 100.0f, 80.0f));
    presets.push_back(opto("Silky Vocal Warmth", 52.0f, 43.0f, false, 100.0f, 90.0f));
    // The only Opto entry with the limit flag set.
    presets.push_back(opto("Opto Master Peak Limiter", 60.0f, 45.0f, true, 100.0f, 60.0f));
    presets.push_back(opto("Master Bus Velvet Glue", 32.0f, 41.5f, false, 100.0f, 55.0f));
}

void ensureFactoryPresets()
{
    // The returned reference is dropped: the call is made only to have the table built now instead
    // of at the first lookup.
    factoryTable();
}

int getNumFactoryPresets()
{
    return (int)factoryTable().size();
}

const FactoryPreset& getFactoryPreset(int index)
{
    const auto& table = factoryTable();
    jassert(index >= 0 && index < (int)table.size());
    // The assertion acts in debug builds only; elsewhere the index is clamped, so -1 gives the
    // first preset and 40 gives index 31.
    return table[(size_t)juce::jlimit(0, (int)table.size() - 1, index)];
}

void FactoryPreset::applyPresetToParameters(juce::AudioProcessorValueTreeState& state) const
{
    // The mode is written on its own, ahead of the ordered writes, so a preset with an unknown
    // mode still changes this one parameter.
    writeParameter(state, Param::mode, (float)mode);

    // The cases below only collect writes; nothing but the mode reaches the state until run.
    OrderedWrites writes;
    switch (mode)
    {
        // This mode adds neither the knee nor the sidechain switch, so both keep their present
        // values.
        case voxMode:
            writes.addSettings(voxSettingsOf(*this), &WriteOrder::preset);
            break;
        case vcaMode:
            writes.addSettings(vcaSettingsOf(*this), &WriteOrder::preset);
            // The place decides when this is written, not the position of the call.
            writes.add(kneePlace, Param::knee, knee);
            writes.add(sidechainSwitchPlace, Param::sidechainEnabled, valueOfField(sidechainEnabled));
            break;
        case fetMode:
            writes.addSettings(fetSettingsOf(*this), &WriteOrder::preset);
            writes.add(sidechainSwitchPlace, Param::sidechainEnabled, valueOfField(sidechainEnabled));
            break;
        case optoMode:
            writes.addSettings(optoSettingsOf(*this), &WriteOrder::preset);
            writes.add(sidechainSwitchPlace, Param::sidechainEnabled, valueOfField(sidechainEnabled));
            break;
        default:
            break;
    }
    writes.run([&state](Param::Index index, float value) { writeParameter(state, index, value); });
}

#include "core/KeltoCompAudioProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat(Layout& layout, const char* id, const char* name, float start, float end, float interval,
              float skew, float defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 0}, name, juce::NormalisableRange<float>{start, end, interval, skew},
        defaultValue));
}

void addChoice(Layout& layout, const char* id, const char* name, const juce::StringArray& items,
               int defaultIndex)
{
    layout.add(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 0}, name, items, defaultIndex));
}

void addBool(Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 0}, name, defaultValue));
}

const juce::StringArray& modeItems()
{
    static const juce::StringArray items{"VOX", "VCA", "FET", "Opto"};
    return items;
}

const juce::StringArray& fetRatioItems()
{
    static const juce::StringArray items{"4:1", "8:1", "12:1", "20:1", "All"};
    return items;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KeltoCompAudioProcessor::createParameterLayout()
{
    Layout layout;

    addChoice(layout, "mode", "Compressor Mode", modeItems(), 1);
    addFloat(layout, "threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -18.0f);
    addFloat(layout, "ratio", "Ratio", 1.0f, 20.0f, 0.01f, 0.4f, 4.0f);
    addFloat(layout, "attack", "Attack", 0.01f, 300.0f, 0.01f, 0.35f, 10.0f);
    addFloat(layout, "release", "Release", 1.0f, 2000.0f, 0.1f, 0.35f, 150.0f);
    addFloat(layout, "knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f);
    addFloat(layout, "makeup", "Makeup", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "mix", "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat(layout, "output_trim", "Output Trim", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "headroom", "Headroom", 4.0f, 28.0f, 1.0f, 1.0f, 16.0f);
    addFloat(layout, "fet_input", "FET Input", 0.0f, 48.0f, 0.1f, 1.0f, 18.0f);
    addChoice(layout, "fet_ratio", "FET Ratio", fetRatioItems(), 0);
    addFloat(layout, "fet_attack", "FET Attack", 1.0f, 7.0f, 0.1f, 1.0f, 3.0f);
    addFloat(layout, "fet_release", "FET Release", 1.0f, 7.0f, 0.1f, 1.0f, 4.0f);
    addFloat(layout, "fet_output", "FET Output", 0.0f, 48.0f, 0.1f, 1.0f, 30.0f);
    addFloat(layout, "opto_peak_reduction", "Opto Peak Reduction", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f);
    addFloat(layout, "opto_gain", "Opto Gain", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f);
    addBool(layout, "opto_is_limit", "Opto Mode (Compress/Limit)", false);
    addFloat(layout, "vca_threshold", "VCA Threshold", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "vca_ratio", "VCA Ratio", 1.0f, 20.0f, 0.01f, 0.4f, 2.0f);
    addFloat(layout, "vca_attack", "VCA Attack", 0.01f, 300.0f, 0.01f, 0.35f, 30.0f);
    addFloat(layout, "vca_release", "VCA Release", 1.0f, 2000.0f, 0.1f, 0.35f, 150.0f);
    addFloat(layout, "vca_makeup", "VCA Makeup", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "vca_sidechain_hp", "VCA Sidechain HP", 0.0f, 1000.0f, 1.0f, 0.35f, 0.0f);
    addFloat(layout, "vca_mix", "VCA Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat(layout, "vox_gate", "VOX Gate", -80.0f, 0.0f, 0.1f, 1.0f, -80.0f);
    addFloat(layout, "vox_comp", "VOX Comp", -36.0f, 0.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "vox_gain", "VOX Gain", -36.0f, 0.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "vox_mix", "VOX Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addBool(layout, "sidechain_enabled", "Sidechain Enabled", false);
    addFloat(layout, "sidechain_hp", "Sidechain HP", 0.0f, 1000.0f, 1.0f, 0.35f, 60.0f);
    addFloat(layout, "stereo_link", "Stereo Link", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addBool(layout, "in_out_link", "In/Out Link", false);
    addBool(layout, "auto_gain", "Auto Gain", false);
    addBool(layout, "oversample", "Oversample", true);
    addChoice(layout, "theme", "UI Theme", juce::StringArray{"Light", "Dark"}, 0);
    addBool(layout, "global_bypass", "Global Bypass", false);
    addFloat(layout, "fet_mix", "FET MIX", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat(layout, "opto_mix", "OPTO MIX", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat(layout, "fet_sidechain_hp", "FET SIDECHAIN HP", 0.0f, 1000.0f, 1.0f, 0.35f, 60.0f);
    addFloat(layout, "opto_sidechain_hp", "OPTO SIDECHAIN HP", 0.0f, 1000.0f, 1.0f, 0.35f, 60.0f);
    addFloat(layout, "fet_output_trim", "FET OUTPUT TRIM", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "fet_stereo_link", "FET STEREO LINK", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat(layout, "vca_output_trim", "VCA OUTPUT TRIM", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "vca_stereo_link", "VCA STEREO LINK", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addFloat(layout, "opto_output_trim", "OPTO OUTPUT TRIM", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, "opto_stereo_link", "OPTO STEREO LINK", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addBool(layout, "vox_smooth", "LEV Smooth", false);

    return layout;
}

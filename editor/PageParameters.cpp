#include "editor/PageParameters.h"

#include <cmath>

const juce::StringArray& getParameterIds()
{
    static const juce::StringArray ids{
        "mode",          "global_bypass",    "vox_comp",          "vox_gain",        "vox_gate",
        "vox_mix",       "vox_smooth",       "vca_threshold",     "vca_ratio",       "vca_attack",
        "vca_release",   "vca_makeup",       "vca_sidechain_hp",  "vca_mix",         "vca_output_trim",
        "vca_stereo_link", "fet_input",      "fet_output",        "fet_attack",      "fet_release",
        "fet_ratio",     "fet_mix",          "fet_sidechain_hp",  "headroom",        "in_out_link",
        "fet_output_trim", "fet_stereo_link", "opto_gain",        "opto_peak_reduction", "opto_is_limit",
        "opto_mix",      "opto_sidechain_hp", "opto_output_trim", "opto_stereo_link",
    };
    return ids;
}

bool isPageParameterId(const juce::String& id)
{
    // StringArray::contains compares case-sensitively unless told otherwise.
    return getParameterIds().contains(id);
}

std::optional<float> snapPageValue(const juce::NormalisableRange<float>& range, float value)
{
    if (!std::isfinite(value))
        return std::nullopt;

    const float lowest = range.start - pageValueTolerance;
    const float highest = range.end + pageValueTolerance;
    if (value < lowest || value > highest)
        return std::nullopt;

    return range.snapToLegalValue(value);
}

juce::String getLinkedPartnerId(const juce::String& id)
{
    if (id == "fet_input")
        return "fet_output";
    if (id == "fet_output")
        return "fet_input";
    return {};
}

float linkedPartnerValue(const juce::NormalisableRange<float>& partnerRange, float partnerValue, float delta)
{
    return juce::jlimit(partnerRange.start, partnerRange.end, partnerValue - delta);
}

/*
 * Lists the parameter ids as compile-time constants, where an id's position is its host index.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The 48 parameter ids in host order.
namespace ParameterIds
{
// Inserting an id shifts all later ones: slot 9 is "headroom" and slot 47 "vox_smooth". The fixed
// size makes a 49th id fail to compile, but a dropped one would leave a null pointer in the last
// slot.
inline constexpr std::array<const char*, 48> all{
    "mode",
    "threshold",
    "ratio",
    "attack",
    "release",
    "knee",
    "makeup",
    "mix",
    "output_trim",
    "headroom",
    "fet_input",
    "fet_ratio",
    "fet_attack",
    "fet_release",
    "fet_output",
    "opto_peak_reduction",
    "opto_gain",
    "opto_is_limit",
    "vca_threshold",
    "vca_ratio",
    "vca_attack",
    "vca_release",
    "vca_makeup",
    "vca_sidechain_hp",
    "vca_mix",
    "vox_gate",
    "vox_comp",
    "vox_gain",
    "vox_mix",
    "sidechain_enabled",
    "sidechain_hp",
    "stereo_link",
    "in_out_link",
    "auto_gain",
    "oversample",
    "theme",
    "global_bypass",
    "fet_mix",
    "opto_mix",
    "fet_sidechain_hp",
    "opto_sidechain_hp",
    "fet_output_trim",
    "fet_stereo_link",
    "vca_output_trim",
    "vca_stereo_link",
    "opto_output_trim",
    "opto_stereo_link",
    "vox_smooth",
};
} // namespace ParameterIds

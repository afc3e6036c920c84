/*
 * Keeps one constexpr table row per parameter and derives the rest from it at compile time. The
 * enumerators of Param::Index are the row numbers, so describe() is a plain array access, while
 * findParameterIndex() scans the rows to turn an id into that number. The page order and the id
 * list are computed from fields of the rows. The static_asserts at the end stop the build when a
 * row is out of place, an id is repeated or page positions clash, so a new parameter needs its
 * enumerator and its row at the same place.
 */
#pragma once

#include <array>
#include <span>
#include <string_view>

// The one description of the processor's 48 parameters, in host order: what
// the layout builds, what the pointer cache, the migration, the presets, the
// settings records, the per-block path, the page's schema and its commands
// read. Parameter ids are written here and nowhere else; everything else
// names a parameter by its Param index. Constant data: any thread.

// Mode numbers, as the "mode" choice holds them.
enum CompressorMode : int
{
    voxMode = 0, // the leveler, "LEV" on the page
    vcaMode = 1,
    fetMode = 2,
    optoMode = 3,
};
inline constexpr int numModes = 4;

// A parameter that belongs to no single mode.
inline constexpr int sharedMode = -1;

enum class ParameterKind
{
    number, // juce::AudioParameterFloat
    choice, // juce::AudioParameterChoice; its value is the item index
    toggle, // juce::AudioParameterBool; its value is 0 or 1
};

enum class ParameterGroup
{
    sound,     // read by the audio path
    editor,    // read only by the editor's page edits
    interface, // the colours of the user interface
    older,     // kept for older states and presets; no effect on the sound
};

// Indices into the description, in host order.
namespace Param
{
// An unscoped enum over int, so a value converts to an array index without a cast, while the
// namespace keeps short names such as mix and mode apart from other code. Moving or inserting an
// enumerator shifts the host order of all that follow, and the table's rows must move with it.
enum Index : int
{
    mode,
    threshold,
    ratio,
    attack,
    release,
    knee,
    makeup,
    mix,
    outputTrim,
    // Its row gives it to the FET mode, although the name has no prefix and the neighbours above
    // are shared.
    headroom,
    fetInput,
    fetRatio,
    fetAttack,
    fetRelease,
    fetOutput,
    optoPeakReduction,
    optoGain,
    optoIsLimit,
    vcaThreshold,
    vcaRatio,
    vcaAttack,
    vcaRelease,
    vcaMakeup,
    vcaSidechainHp,
    vcaMix,
    voxGate,
    voxComp,
    voxGain,
    voxMix,
    sidechainEnabled,
    sidechainHp,
    stereoLink,
    inOutLink,
    autoGain,
    oversample,
    theme,
    globalBypass,
    fetMix,
    optoMix,
    fetSidechainHp,
    optoSidechainHp,
    fetOutputTrim,
    fetStereoLink,
    vcaOutputTrim,
    vcaStereoLink,
    optoOutputTrim,
    optoStereoLink,
    // Stands apart from the other VOX entries at 25 to 28, so the parameters of a mode are no
    // contiguous run; select them by the row's mode field, not by a range of indices.
    voxSmooth,
    // Not a parameter but the number of them, 48, since the enumerators start at 0. It sizes the
    // table and the id list and has no row, so it must not be passed to describe().
    count
};
} // namespace Param

struct ParameterDescription
{
    // Equal to the row's own position in the table, which rowsFollowTheIndices() enforces.
    Param::Index index;
    const char* id;
    const char* name;
    ParameterKind kind;
    // The range in real units; choices run over their item indices and
    // toggles over 0 and 1, both with an interval of 1 and no skew.
    float start, end, interval, skew;
    float defaultValue;                 // real units; the item index of a choice, 0 or 1 for a toggle
    std::span<const char* const> items; // choices only
    int mode;                           // 0 to 3, or sharedMode
    ParameterGroup group;
    // The positions in use must run from 0 without gaps or repeats, because pageParameters uses
    // them directly as array slots.
    int pagePosition; // place among the page's parameters, -1 when the page never sees it

    constexpr bool isOnPage() const noexcept { return pagePosition >= 0; }
};

namespace ParameterItems
{
// The order follows CompressorMode: item 2 is "FET" and fetMode is 2.
inline constexpr const char* modeItems[]{"VOX", "VCA", "FET", "Opto"};
inline constexpr const char* fetRatioItems[]{"4:1", "8:1", "12:1", "20:1", "All"};
inline constexpr const char* themeItems[]{"Light", "Dark"};
} // namespace ParameterItems

namespace ParameterDescriptionRows
{
using namespace ParameterItems;

// Skew goes to juce::NormalisableRange, where a value below 1 gives the low end more of the
// travel. With vca_ratio's range of 1 to 20 and skew 0.4, the halfway point is 1 + 19 *
// 0.5^(1/0.4), about 4.36, instead of 10.5.
constexpr ParameterDescription number(Param::Index index, const char* id, const char* name, float start,
                                      float end, float interval, float skew, float defaultValue, int mode,
                                      ParameterGroup group, int pagePosition)
{
    return {index, id,   name,  ParameterKind::number, start, end, interval, skew, defaultValue,
            {},    mode, group, pagePosition};
}

// The end of the range comes from the item count, so the five FET ratios give 0 to 4 and a longer
// list needs no other change. The list must not be empty, or the end would be -1. The span only
// points at the items, so they must have static storage, as the arrays in ParameterItems do.
constexpr ParameterDescription choice(Param::Index index, const char* id, const char* name,
                                      std::span<const char* const> items, int defaultIndex, int mode,
                                      ParameterGroup group, int pagePosition)
{
    return {index,
            id,
            name,
            ParameterKind::choice,
            0.0f,
            (float)items.size() - 1.0f,
            1.0f,
            1.0f,
            (float)defaultIndex,
            items,
            mode,
            group,
            pagePosition};
}

// Stores the default as exactly 0 or 1, which readers turn back into a bool by comparing with 0.5.
constexpr ParameterDescription toggle(Param::Index index, const char* id, const char* name, bool defaultOn,
                                      int mode, ParameterGroup group, int pagePosition)
{
    return {index, id,   name,  ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f,
            {},    mode, group, pagePosition};
}

// clang-format off
inline constexpr std::array<ParameterDescription, Param::count> table{
    choice(Param::mode, "mode", "Compressor Mode", modeItems, 1, sharedMode, ParameterGroup::sound, 0),
    number(Param::threshold, "threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -18.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::ratio, "ratio", "Ratio", 1.0f, 20.0f, 0.01f, 0.4f, 4.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::attack, "attack", "Attack", 0.01f, 300.0f, 0.01f, 0.35f, 10.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::release, "release", "Release", 1.0f, 2000.0f, 0.1f, 0.35f, 150.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::knee, "knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::makeup, "makeup", "Makeup", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::mix, "mix", "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::outputTrim, "output_trim", "Output Trim", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::headroom, "headroom", "Headroom", 4.0f, 28.0f, 1.0f, 1.0f, 16.0f, 2, ParameterGroup::sound, 23),
    number(Param::fetInput, "fet_input", "FET Input", 0.0f, 48.0f, 0.1f, 1.0f, 18.0f, 2, ParameterGroup::sound, 16),
    choice(Param::fetRatio, "fet_ratio", "FET Ratio", fetRatioItems, 0, 2, ParameterGroup::sound, 20),
    number(Param::fetAttack, "fet_attack", "FET Attack", 1.0f, 7.0f, 0.1f, 1.0f, 3.0f, 2, ParameterGroup::sound, 18),
    number(Param::fetRelease, "fet_release", "FET Release", 1.0f, 7.0f, 0.1f, 1.0f, 4.0f, 2, ParameterGroup::sound, 19),
    number(Param::fetOutput, "fet_output", "FET Output", 0.0f, 48.0f, 0.1f, 1.0f, 30.0f, 2, ParameterGroup::sound, 17),
    number(Param::optoPeakReduction, "opto_peak_reduction", "Opto Peak Reduction", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f, 3, ParameterGroup::sound, 28),
    number(Param::optoGain, "opto_gain", "Opto Gain", 0.0f, 100.0f, 0.1f, 1.0f, 40.0f, 3, ParameterGroup::sound, 27),
    toggle(Param::optoIsLimit, "opto_is_limit", "Opto Mode (Compress/Limit)", false, 3, ParameterGroup::sound, 29),
    number(Param::vcaThreshold, "vca_threshold", "VCA Threshold", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f, 1, ParameterGroup::sound, 7),
    number(Param::vcaRatio, "vca_ratio", "VCA Ratio", 1.0f, 20.0f, 0.01f, 0.4f, 2.0f, 1, ParameterGroup::sound, 8),
    number(Param::vcaAttack, "vca_attack", "VCA Attack", 0.01f, 300.0f, 0.01f, 0.35f, 30.0f, 1, ParameterGroup::sound, 9),
    number(Param::vcaRelease, "vca_release", "VCA Release", 1.0f, 2000.0f, 0.1f, 0.35f, 150.0f, 1, ParameterGroup::sound, 10),
    number(Param::vcaMakeup, "vca_makeup", "VCA Makeup", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, 1, ParameterGroup::sound, 11),
    number(Param::vcaSidechainHp, "vca_sidechain_hp", "VCA Sidechain HP", 0.0f, 1000.0f, 1.0f, 0.35f, 0.0f, 1, ParameterGroup::sound, 12),
    number(Param::vcaMix, "vca_mix", "VCA Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 1, ParameterGroup::sound, 13),
    number(Param::voxGate, "vox_gate", "VOX Gate", -80.0f, 0.0f, 0.1f, 1.0f, -80.0f, 0, ParameterGroup::sound, 4),
    number(Param::voxComp, "vox_comp", "VOX Comp", -36.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0, ParameterGroup::sound, 2),
    number(Param::voxGain, "vox_gain", "VOX Gain", -36.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0, ParameterGroup::sound, 3),
    number(Param::voxMix, "vox_mix", "VOX Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 0, ParameterGroup::sound, 5),
    toggle(Param::sidechainEnabled, "sidechain_enabled", "Sidechain Enabled", false, sharedMode, ParameterGroup::older, -1),
    number(Param::sidechainHp, "sidechain_hp", "Sidechain HP", 0.0f, 1000.0f, 1.0f, 0.35f, 60.0f, sharedMode, ParameterGroup::older, -1),
    number(Param::stereoLink, "stereo_link", "Stereo Link", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, sharedMode, ParameterGroup::older, -1),
    toggle(Param::inOutLink, "in_out_link", "In/Out Link", false, 2, ParameterGroup::editor, 24),
    toggle(Param::autoGain, "auto_gain", "Auto Gain", false, sharedMode, ParameterGroup::older, -1),
    toggle(Param::oversample, "oversample", "Oversample", true, sharedMode, ParameterGroup::older, -1),
    choice(Param::theme, "theme", "UI Theme", themeItems, 0, sharedMode, ParameterGroup::interface, -1),
    toggle(Param::globalBypass, "global_bypass", "Global Bypass", false, sharedMode, ParameterGroup::sound, 1),
    number(Param::fetMix, "fet_mix", "FET MIX", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 2, ParameterGroup::sound, 21),
    number(Param::optoMix, "opto_mix", "OPTO MIX", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 3, ParameterGroup::sound, 30),
    number(Param::fetSidechainHp, "fet_sidechain_hp", "FET SIDECHAIN HP", 0.0f, 1000.0f, 1.0f, 0.35f, 60.0f, 2, ParameterGroup::sound, 22),
    number(Param::optoSidechainHp, "opto_sidechain_hp", "OPTO SIDECHAIN HP", 0.0f, 1000.0f, 1.0f, 0.35f, 60.0f, 3, ParameterGroup::sound, 31),
    number(Param::fetOutputTrim, "fet_output_trim", "FET OUTPUT TRIM", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, 2, ParameterGroup::sound, 25),
    number(Param::fetStereoLink, "fet_stereo_link", "FET STEREO LINK", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 2, ParameterGroup::sound, 26),
    number(Param::vcaOutputTrim, "vca_output_trim", "VCA OUTPUT TRIM", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, 1, ParameterGroup::sound, 14),
    number(Param::vcaStereoLink, "vca_stereo_link", "VCA STEREO LINK", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 1, ParameterGroup::sound, 15),
    number(Param::optoOutputTrim, "opto_output_trim", "OPTO OUTPUT TRIM", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, 3, ParameterGroup::sound, 32),
    number(Param::optoStereoLink, "opto_stereo_link", "OPTO STEREO LINK", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 3, ParameterGroup::sound, 33),
    toggle(Param::voxSmooth, "vox_smooth", "LEV Smooth", false, 0, ParameterGroup::sound, 6),
};
// clang-format on
} // namespace ParameterDescriptionRows

// A reference to the table, not a copy, so rows reached through either name are the same objects.
inline constexpr const auto& parameterDescriptions = ParameterDescriptionRows::table;

// Relies on row n describing index n: describe(Param::fetInput) reads row 10. The index is not
// checked here, so a result of findParameterIndex() must be tested for -1 before it is cast and
// passed in.
inline constexpr const ParameterDescription& describe(Param::Index index)
{
    return parameterDescriptions[(size_t)index];
}

// The index of an id, or -1 when no parameter has it.
constexpr int findParameterIndex(std::string_view id)
{
    for (const auto& d : parameterDescriptions)
        if (id == d.id)
            return (int)d.index;
    return -1;
}

// Computed before pageParameters because it is that array's size. With the present rows it is 34:
// 14 of the 48 have the position -1.
inline constexpr int numPageParameters = []
{
    int n = 0;
    for (const auto& d : parameterDescriptions)
        n += d.isOnPage() ? 1 : 0;
    return n;
}();

// The page's parameters in the page's order.
inline constexpr std::array<Param::Index, numPageParameters> pageParameters = []
{
    std::array<Param::Index, numPageParameters> order{};
    for (const auto& d : parameterDescriptions)
        if (d.isOnPage())
            order[(size_t)d.pagePosition] = d.index;
    return order;
}();

namespace ParameterIds
{
// The 48 ids in host order.
inline constexpr std::array<const char*, Param::count> all = []
{
    std::array<const char*, Param::count> ids{};
    for (const auto& d : parameterDescriptions)
        ids[(size_t)d.index] = d.id;
    return ids;
}();
} // namespace ParameterIds

namespace ParameterDescriptionChecks
{
// Also catches a missing row: the array would fill up with zeroed rows at its end, whose index 0
// does not match their position.
constexpr bool rowsFollowTheIndices()
{
    for (size_t i = 0; i < parameterDescriptions.size(); ++i)
        if ((size_t)parameterDescriptions[i].index != i)
            return false;
    return true;
}

// Compares each pair once, with j starting after i. The string_view is needed because == on two
// const char* would compare addresses, not text.
constexpr bool idsAreUnique()
{
    for (size_t i = 0; i < parameterDescriptions.size(); ++i)
        for (size_t j = i + 1; j < parameterDescriptions.size(); ++j)
            if (std::string_view(parameterDescriptions[i].id) == parameterDescriptions[j].id)
                return false;
    return true;
}

// As many positions as page parameters, all different and all below their number, must fill 0 to
// numPageParameters - 1 completely, so this check also rules out gaps.
constexpr bool pagePositionsAreDistinct()
{
    // Counts the uses of each position. The upper bound is tested before the lookup, and the
    // post-increment lets the first use pass and rejects the second.
    std::array<int, Param::count> seen{};
    for (const auto& d : parameterDescriptions)
        if (d.isOnPage() && (d.pagePosition >= numPageParameters || seen[(size_t)d.pagePosition]++ != 0))
            return false;
    return true;
}

static_assert(rowsFollowTheIndices(), "a row stands at another index than its own");
static_assert(idsAreUnique(), "two parameters share an id");
static_assert(pagePositionsAreDistinct(), "two page parameters share a place");
} // namespace ParameterDescriptionChecks

/*
 * Tests the list of parameter ids the page may use and the free functions that judge a sent value
 * and pair the two linked dials. The id lists at the top are literal copies, so adding, moving or
 * hiding a parameter means editing them as well. Snapping runs as a table against the ranges of
 * one real processor that the whole suite shares, while the linked-partner arithmetic gets a range
 * made by hand. No editor is opened here.
 */
#include "editor/PageParameters.h"

#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace
{
// The page's own order, written out independently of the code under test.
const char* const pageOrder[] = {
    "mode",          "global_bypass",       "vox_comp",          "vox_gain",         "vox_gate",
    "vox_mix",       "vox_smooth",          "vca_threshold",     "vca_ratio",        "vca_attack",
    "vca_release",   "vca_makeup",          "vca_sidechain_hp",  "vca_mix",          "vca_output_trim",
    "vca_stereo_link", "fet_input",         "fet_output",        "fet_attack",       "fet_release",
    "fet_ratio",     "fet_mix",             "fet_sidechain_hp",  "headroom",         "in_out_link",
    "fet_output_trim", "fet_stereo_link",   "opto_gain",         "opto_peak_reduction", "opto_is_limit",
    "opto_mix",      "opto_sidechain_hp",   "opto_output_trim",  "opto_stereo_link",
};

// Together with pageOrder this has to cover ParameterIds::all, so a new processor parameter fails
// the first test until it is entered in one of the two lists.
const char* const notOnThePage[] = {"threshold", "ratio",   "attack",       "release",      "knee",
                                    "makeup",    "mix",     "output_trim",  "sidechain_enabled",
                                    "sidechain_hp", "stereo_link", "auto_gain", "oversample", "theme"};
} // namespace

TEST(PageParameters, ThePageSeesThirtyFourParametersInItsOwnOrder)
{
    const auto& ids = getParameterIds();
    // Fatal on purpose: the loop below indexes pageOrder by ids.size(), and a longer list would
    // read past the end of the array.
    ASSERT_EQ(ids.size(), (int)std::size(pageOrder));
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], pageOrder[i]) << i;

    // Together with the fourteen hidden ids they are exactly the processor's parameters.
    std::set<juce::String> seen(ids.begin(), ids.end());
    for (const auto* id : notOnThePage)
    {
        EXPECT_FALSE(isPageParameterId(id)) << id;
        seen.insert(id);
    }
    // Sets ignore order and duplicates, so this comparison proves membership only; the count and
    // the loop above cover the rest.
    std::set<juce::String> all(ParameterIds::all.begin(), ParameterIds::all.end());
    EXPECT_EQ(seen, all);

    KeltoCompAudioProcessor processor;
    for (const auto& id : ids)
        EXPECT_NE(processor.apvts.getParameter(id), nullptr) << id;
}

TEST(PageParameters, IdsCompareExactly)
{
    EXPECT_TRUE(isPageParameterId("vca_threshold"));
    // Near misses, one kind each: upper case, a blank at the end or the front, the empty id and a
    // mere prefix of real ids.
    for (const auto* id : {"VCA_THRESHOLD", "Mode", "vca_threshold ", " mode", "", "vca"})
        EXPECT_FALSE(isPageParameterId(id)) << id;
}

namespace
{
struct SnapCase
{
    const char* id;
    float value;
    // Empty means that the value must be refused, which is a different expectation from landing on
    // 0.
    std::optional<float> expected;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// SnapCase; without it a failing case would be shown as raw bytes.
void PrintTo(const SnapCase& c, std::ostream* os)
{
    *os << c.id << " " << c.value;
}

class SnapPageValue : public ::testing::TestWithParam<SnapCase>
{
protected:
    // The cases only read ranges from the processor, so one instance can serve the whole table
    // without carrying anything from case to case.
    static void SetUpTestSuite() { processor = new KeltoCompAudioProcessor(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }
    static KeltoCompAudioProcessor* processor;
};

KeltoCompAudioProcessor* SnapPageValue::processor = nullptr;

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST_P(SnapPageValue, LandsOnTheNearestLegalValueOrRefuses)
{
    const auto& c = GetParam();
    const auto& range = processor->apvts.getParameter(c.id)->getNormalisableRange();
    const auto snapped = snapPageValue(range, c.value);
    // Fatal, so the dereference below is reached only when both sides hold a value.
    ASSERT_EQ(snapped.has_value(), c.expected.has_value());
    if (c.expected)
    {
        EXPECT_NEAR(*snapped, *c.expected, 1e-5f);
    }
}

// The vca_threshold rows fence in the tolerance at the ends of a range: 0.00009 above the maximum
// of 0 still lands on 0, 0.0002 is refused. The tolerance applies to the value as sent, before
// rounding, which is why mode 3.5 is refused while 3.00005 becomes 3. Inside the range the nearest
// step wins: a ratio of 2.004 gives 2.0 and 2.006 gives 2.01.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapPageValue,
    ::testing::Values(SnapCase{"vca_threshold", -60.00005f, -60.0f}, SnapCase{"vca_threshold", -60.001f, {}},
                      SnapCase{"vca_threshold", -17.96f, -18.0f}, SnapCase{"vca_threshold", 0.00009f, 0.0f},
                      SnapCase{"vca_threshold", 0.0002f, {}}, SnapCase{"vca_threshold", notANumber, {}},
                      SnapCase{"vca_threshold", infinity, {}}, SnapCase{"vca_threshold", -infinity, {}},
                      SnapCase{"vca_ratio", 2.004f, 2.0f}, SnapCase{"vca_ratio", 2.006f, 2.01f},
                      SnapCase{"headroom", 16.49f, 16.0f}, SnapCase{"mode", 2.4f, 2.0f},
                      SnapCase{"mode", 2.6f, 3.0f}, SnapCase{"mode", 3.00005f, 3.0f}, SnapCase{"mode", 3.5f, {}},
                      SnapCase{"mode", -0.5f, {}}, SnapCase{"fet_ratio", 3.7f, 4.0f},
                      SnapCase{"opto_is_limit", 0.7f, 1.0f}, SnapCase{"opto_is_limit", 0.3f, 0.0f},
                      SnapCase{"global_bypass", 1.00005f, 1.0f}, SnapCase{"global_bypass", 2.0f, {}},
                      SnapCase{"vca_sidechain_hp", 999.6f, 1000.0f}, SnapCase{"vox_gate", -80.0f, -80.0f}));

TEST(PageParameters, OnlyTheFetInputAndOutputAreLinked)
{
    EXPECT_EQ(getLinkedPartnerId("fet_input"), "fet_output");
    EXPECT_EQ(getLinkedPartnerId("fet_output"), "fet_input");
    // An id without a partner answers an empty string; that includes the link switch itself and a
    // linked id in the wrong case.
    for (const auto* id : {"fet_attack", "in_out_link", "vca_makeup", "FET_INPUT", ""})
        EXPECT_TRUE(getLinkedPartnerId(id).isEmpty()) << id;
}

TEST(PageParameters, LinkedPartnerMovesTheOtherWayInsideItsRange)
{
    const juce::NormalisableRange<float> range{0.0f, 48.0f, 0.1f};
    // Input 18 -> 24 moves an output at 30 down to 24.
    EXPECT_FLOAT_EQ(linkedPartnerValue(range, 30.0f, 24.0f - 18.0f), 24.0f);
    // Input 18 -> 10 would take an output at 45 to 53: it stops at 48.
    EXPECT_FLOAT_EQ(linkedPartnerValue(range, 45.0f, 10.0f - 18.0f), 48.0f);
    // The lower end stops it too: 3 - 5 would be -2, so the result is 0.
    EXPECT_FLOAT_EQ(linkedPartnerValue(range, 3.0f, 5.0f), 0.0f);
}

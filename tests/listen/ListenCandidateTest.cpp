/*
 * Checks ai::ListenCandidate as a plain value: what a default one holds, how copies and moves
 * compare, and how four conversion functions map it to Vox, VCA, FET and Opto settings. The tests
 * share no state, as each builds its own candidates. The conversion test sets its fields to values
 * unlike the defaults and compares whole settings structs, so a dropped or swapped field makes the
 * comparison fail.
 */
#include "listen/ListenCandidate.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(ListenCandidate, DefaultIsAnUnacceptedLevelerSettingWithNothingMeasured)
{
    const ai::ListenCandidate c;
    EXPECT_EQ(c.mode, 0);
    EXPECT_TRUE(c.title.isEmpty());
    EXPECT_TRUE(c.explanation.isEmpty());
    EXPECT_TRUE(c.sourceLabel.isEmpty());

    const std::vector<std::pair<float, float>> floats{
        {c.voxComp, -11.3f},        {c.voxGate, -48.0f},
        {c.voxGain, 0.0f},          {c.voxMix, 100.0f},
        {c.vcaThreshold, -20.0f},   {c.vcaRatio, 4.0f},
        {c.vcaAttack, 10.0f},       {c.vcaRelease, 150.0f},
        {c.vcaMakeup, 0.0f},        {c.vcaSidechainHp, 60.0f},
        {c.vcaMix, 100.0f},         {c.fetInput, 18.0f},
        {c.fetAttack, 3.0f},        {c.fetRelease, 5.0f},
        {c.fetOutput, 30.0f},       {c.fetSidechainHp, 60.0f},
        {c.fetMix, 100.0f},         {c.optoPeakReduction, 40.0f},
        {c.optoGain, 40.0f},        {c.optoMix, 100.0f},
        {c.optoSidechainHp, 60.0f}, {c.outputPeakDb, -120.0f},
        {c.levelTargetDb, -120.0f}, {c.inputLevelDb, -120.0f},
        {c.outputLevelDb, -120.0f}, {c.targetGainReductionDb, 0.0f},
        {c.gainReductionDb, 0.0f},  {c.maxGainReductionDb, 0.0f},
    };
    // The table holds copies of the values without their names, so a failure reports the row
    // position counted from zero: float field 4 is vcaThreshold.
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(floats[i].first, floats[i].second) << "float field " << i;

    EXPECT_EQ(c.fetRatioIndex, 0);
    EXPECT_FALSE(c.voxSmooth);
    EXPECT_FALSE(c.optoIsLimit);
    EXPECT_FALSE(c.peakLimited);
    EXPECT_FALSE(c.levelMatched);
    EXPECT_FALSE(c.accepted);
}

TEST(ListenCandidate, CopiesAndMovesAreIndependentValues)
{
    ai::ListenCandidate source;
    source.mode = 2;
    source.title = juce::String::fromUTF8("FET · 动态起点");
    source.explanation = juce::String::fromUTF8("说明");
    source.sourceLabel = juce::String::fromUTF8("手动目标");
    source.fetInput = 27.5f;
    source.fetRatioIndex = 3;
    source.accepted = true;
    source.maxGainReductionDb = 7.25f;

    auto copy = source;
    EXPECT_EQ(copy, source);

    // Copies of a juce::String share one reference-counted buffer until one of them changes, so
    // the append checks that source keeps its own text.
    copy.title << " (copy)";
    copy.fetInput = 1.0f;
    EXPECT_EQ(source.title, juce::String::fromUTF8("FET · 动态起点"));
    EXPECT_EQ(source.fetInput, 27.5f);
    EXPECT_NE(copy, source);

    // The move takes from a second copy, which leaves source intact to compare with.
    std::vector<ai::ListenCandidate> kept;
    auto moved = source;
    kept.push_back(std::move(moved));
    EXPECT_EQ(kept.front(), source);
}

// A candidate's values reach the mode's settings value field by field; what
// it does not hold stays at the engine's own default.
TEST(ListenCandidate, ConvertsToEachModesSettings)
{
    ai::ListenCandidate c;
    c.voxComp = -7.5f;
    c.voxGate = -51.0f;
    c.voxGain = -2.5f;
    c.voxMix = 85.0f;
    c.voxSmooth = true;
    c.vcaThreshold = -23.0f;
    c.vcaRatio = 3.25f;
    c.vcaAttack = 4.5f;
    c.vcaRelease = 210.0f;
    c.vcaMakeup = 1.5f;
    c.vcaSidechainHp = 90.0f;
    c.vcaMix = 75.0f;
    c.fetInput = 29.0f;
    c.fetRatioIndex = 2;
    c.fetAttack = 5.5f;
    c.fetRelease = 6.5f;
    c.fetOutput = 26.0f;
    c.fetSidechainHp = 110.0f;
    c.fetMix = 65.0f;
    c.optoPeakReduction = 58.0f;
    c.optoGain = 44.5f;
    c.optoIsLimit = true;
    c.optoMix = 55.0f;
    c.optoSidechainHp = 130.0f;

    EXPECT_EQ(ai::toVoxSettings(c), (VoxSettings{-51.0f, -7.5f, -2.5f, 85.0f, true}));
    // The sixth value (0), the eighth (100) and the final false have no source in the candidate,
    // so a change to those engine defaults breaks this line.
    EXPECT_EQ(ai::toVcaSettings(c), (dsp_engines::VcaSettings{-23.0f, 3.25f, 4.5f, 210.0f, 1.5f, 0.0f, 75.0f,
                                                              100.0f, 90.0f, false}));
    EXPECT_EQ(ai::toFetSettings(c), (dsp_engines::FetSettings{29.0f, 2, 5.5f, 6.5f, 26.0f, 0.0f, 16.0f, 65.0f,
                                                              100.0f, 110.0f, false}));
    EXPECT_EQ(ai::toOptoSettings(c),
              (dsp_engines::OptoSettings{58.0f, true, 44.5f, 0.0f, 55.0f, 100.0f, 130.0f, false}));
}

TEST(ListenCandidate, VcaReleaseNotAboveZeroCountsAsTheLongest)
{
    // NaN compares false with every number, so a conversion that tested only for release <= 0
    // would let it through; it has to end as 2000 like the other two.
    for (float release : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        ai::ListenCandidate c;
        c.vcaRelease = release;
        EXPECT_EQ(ai::toVcaSettings(c).releaseMs, 2000.0f) << release;
    }
    // A release of 0.5 passes unchanged, so the fallback does not act as a larger minimum.
    ai::ListenCandidate c;
    c.vcaRelease = 0.5f;
    EXPECT_EQ(ai::toVcaSettings(c).releaseMs, 0.5f);
}

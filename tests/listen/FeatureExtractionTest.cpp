/*
 * Feeds ai::extractFeatures signals whose level, spectrum, activity and onsets can be worked out
 * by hand, and compares the returned record with those numbers. The second argument asks for a
 * classification; without it a usable capture keeps class 0 and empty texts, while an insufficient
 * one gets its label and hint either way. Unusable rates or uneven channels give back the default
 * record. The table near the end holds one synthetic source per recognised kind and checks class,
 * label and description together.
 */
#include "listen/FeatureExtraction.h"

#include "support/unit/Captures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace ai
{
// Shown by failing expectations, so that a fixture that lands in the wrong
// class says why.
void PrintTo(const AcousticFeatures& f, std::ostream* os)
{
    *os << "peak " << f.peakDb << " level " << f.levelDb << " crest " << f.crestDb << " range "
        << f.dynamicRangeDb << " centroid " << f.centroidHz << " active% " << f.activePercent << " activeS "
        << f.activeSeconds << " onsets " << f.onsetCount << "/" << f.onsetRatio << " flat " << f.spectralFlatness
        << " bandVar " << f.bandVariation << " centroidVar " << f.centroidVariation << " s/m " << f.sideToMidRatio
        << " shares " << f.shareBelow60Percent << " " << f.share60To250Percent << " " << f.share250To2000Percent
        << " " << f.share2000To6000Percent << " " << f.shareAbove6000Percent << " class " << f.classCode;
}
} // namespace ai

namespace
{
using namespace captures;

// The texts are compared byte for byte, so a change of wording in the extraction has to be made
// here as well.
const std::string insufficientLabel = "有效音频不足";
const std::string insufficientHint = "请播放包含代表性强弱变化的音频后重新监听。";

// The five bands are percentages of the power from 20 Hz up: they add up to 100 when there is any
// and to 0 for silence.
float sumOfShares(const ai::AcousticFeatures& f)
{
    return f.shareBelow60Percent + f.share60To250Percent + f.share250To2000Percent + f.share2000To6000Percent
           + f.shareAbove6000Percent;
}

// Class 0 alone does not mean insufficient, as an unclassified capture has it too; the label and
// the hint make the difference.
void expectInsufficient(const ai::AcousticFeatures& f)
{
    EXPECT_EQ(f.classCode, 0);
    EXPECT_EQ(f.label, insufficientLabel);
    EXPECT_EQ(f.hint, insufficientHint);
    EXPECT_EQ(f.description, "");
}

// The fields are listed by hand, so a new float feature is checked for NaN and infinity only once
// it is added here.
void expectAllFinite(const ai::AcousticFeatures& f)
{
    for (float v : {f.peakDb, f.levelDb, f.crestDb, f.dynamicRangeDb, f.centroidHz, f.activePercent,
                    f.durationSeconds, f.activeSeconds, f.onsetRatio, f.spectralFlatness, f.bandVariation,
                    f.centroidVariation, f.sideToMidRatio, f.shareBelow60Percent, f.share60To250Percent,
                    f.share250To2000Percent, f.share2000To6000Percent, f.shareAbove6000Percent})
        EXPECT_TRUE(std::isfinite(v));
}
} // namespace

TEST(FeatureExtraction, DigitalSilenceIsAllActiveAndInsufficient)
{
    const auto f = ai::extractFeatures(mono(silence(lengthOf(2.0))), true);
    EXPECT_EQ(f.peakDb, -120.0f);
    EXPECT_EQ(f.levelDb, -120.0f);
    EXPECT_EQ(f.crestDb, 0.0f);
    // In silence no frame is quieter than the others, so the whole capture counts as active. It is
    // insufficient because there is no level, not because activity is lacking.
    EXPECT_EQ(f.activePercent, 100.0f);
    EXPECT_FLOAT_EQ(f.activeSeconds, 2.0f);
    EXPECT_FLOAT_EQ(f.durationSeconds, 2.0f);
    EXPECT_EQ(f.dynamicRangeDb, 0.0f);
    EXPECT_EQ(f.onsetCount, 0);
    // The centroid falls back to 1000 Hz when there is no spectral power to weigh.
    EXPECT_EQ(f.centroidHz, 1000.0f);
    EXPECT_EQ(f.spectralFlatness, 0.0f);
    EXPECT_EQ(sumOfShares(f), 0.0f);
    expectInsufficient(f);
}

TEST(FeatureExtraction, ASingleFullScaleSampleLeavesNoFrameActive)
{
    auto mid = silence(lengthOf(1.0));
    mid[10'000] = 1.0f;
    const auto f = ai::extractFeatures(mono(mid), true);
    EXPECT_EQ(f.peakDb, 0.0f);
    // With no active frame to average, the level is a fallback 12 dB under the peak: 0 - 12 = -12,
    // which makes the crest 12. One sample in a frame of 512 averages to about -27 dB, far below
    // its peak.
    EXPECT_EQ(f.levelDb, -12.0f);
    EXPECT_EQ(f.crestDb, 12.0f);
    EXPECT_EQ(f.dynamicRangeDb, 12.0f);
    EXPECT_EQ(f.activePercent, 100.0f);
    EXPECT_EQ(f.activeSeconds, 0.0f);
    EXPECT_EQ(f.sideToMidRatio, 0.0f);
    expectInsufficient(f);
}

TEST(FeatureExtraction, EmptyCaptureIsInsufficientAndFinite)
{
    // No samples and a length of zero: the averages and percentages must not divide by it and turn
    // into NaN.
    const auto f = ai::extractFeatures(mono({}), true);
    EXPECT_EQ(f.durationSeconds, 0.0f);
    expectInsufficient(f);
    expectAllFinite(f);
}

TEST(FeatureExtraction, SineOfKnownLevelAndFrequency)
{
    // 0.5 peak: -6.02 dBFS peak, -9.03 dB RMS.
    const auto f = ai::extractFeatures(mono(sine(1000.0, 0.5, lengthOf(2.0))), true);
    EXPECT_NEAR(f.peakDb, -6.0206f, 0.01f);
    EXPECT_NEAR(f.levelDb, -9.0309f, 0.01f);
    // Crest is peak minus level: -6.02 + 9.03 = 3.01 dB, the fixed figure of a sine.
    EXPECT_NEAR(f.crestDb, 3.0103f, 0.02f);
    EXPECT_NEAR(f.centroidHz, 1000.0f, 10.0f);
    EXPECT_GT(f.share250To2000Percent, 99.0f);
    EXPECT_NEAR(sumOfShares(f), 100.0f, 0.01f);
    EXPECT_LT(f.spectralFlatness, 0.01f);
    EXPECT_LT(f.dynamicRangeDb, 0.2f);
    EXPECT_EQ(f.onsetCount, 0);
    EXPECT_EQ(f.onsetRatio, 0.0f);
    EXPECT_EQ(f.activePercent, 100.0f);
    EXPECT_FLOAT_EQ(f.activeSeconds, 2.0f);
    EXPECT_EQ(f.sideToMidRatio, 0.0f);
    EXPECT_LT(f.bandVariation, 0.01f);
    EXPECT_LT(f.centroidVariation, 0.01f);
}

TEST(FeatureExtraction, CentroidAndSharesFollowTheFrequency)
{
    struct Case
    {
        double hz;
        // A pointer to member, so that each row names the band in which its tone must land. The
        // band from 250 to 2000 Hz is covered by the 1 kHz sine above.
        float ai::AcousticFeatures::*share;
    };
    const Case cases[] = {{40.0, &ai::AcousticFeatures::shareBelow60Percent},
                          {120.0, &ai::AcousticFeatures::share60To250Percent},
                          {3000.0, &ai::AcousticFeatures::share2000To6000Percent},
                          {9000.0, &ai::AcousticFeatures::shareAbove6000Percent}};
    for (const auto& c : cases)
    {
        const auto f = ai::extractFeatures(mono(sine(c.hz, 0.3, lengthOf(1.5))), true);
        EXPECT_NEAR(f.centroidHz, c.hz, 0.02 * c.hz) << c.hz;
        // Leaves room for the little power that a finite spectrum frame spreads into neighbouring
        // bands.
        EXPECT_GT(f.*c.share, 97.0f) << c.hz;
    }
}

TEST(FeatureExtraction, BelowTwentyHertzCountsInNoShare)
{
    // A large offset beside a 1 kHz tone: the shares and the centroid see only the tone.
    const std::size_t n = lengthOf(2.0);
    // The offset carries 0.16 of power against the tone's 0.08, so if it were counted it would
    // hold two thirds of the total and ruin both checks.
    const auto f = ai::extractFeatures(mono(plus(std::vector<float>(n, 0.4f), sine(1000.0, 0.4, n))), true);
    EXPECT_GT(f.share250To2000Percent, 99.0f);
    EXPECT_NEAR(f.centroidHz, 1000.0f, 20.0f);
}

TEST(FeatureExtraction, DynamicRangeOfTwoLevels)
{
    // One second at 1.0, one at 0.2: 20 log10(5) between the percentiles.
    const std::size_t n = lengthOf(2.0);
    const auto mid = shaped(sine(1000.0, 1.0, n), rate, [](double t) { return t < 1.0 ? 1.0 : 0.2; });
    const auto f = ai::extractFeatures(mono(mid), true);
    EXPECT_NEAR(f.dynamicRangeDb, 13.979f, 0.2f);
    // The half that is 14 dB down still counts as active; otherwise the range would see just one
    // level.
    EXPECT_EQ(f.activePercent, 100.0f);
}

TEST(FeatureExtraction, NoiseBurstsOfKnownActiveShare)
{
    // Five bursts of ten 512-sample frames, thirty silent frames apart: the
    // active span is 170 frames, 50 of them active.
    const std::size_t frame = 512;
    // The bursts start on whole frames, so no frame is partly filled and the counts come out
    // exact.
    auto mid = noise(0.5, 200 * frame, 11);
    for (std::size_t i = 0; i < mid.size(); ++i)
    {
        const std::size_t f = i / frame;
        // Bursts begin at frames 10, 50, 90, 130 and 170; the last ends at 179. The silence before
        // frame 10 and after 179 lies outside the active span and must not lower the percentage,
        // which is 50 / 170 = 29.4.
        const bool inBurst = f >= 10 && f < 180 && (f - 10) % 40 < 10;
        if (!inBurst)
            mid[i] = 0.0f;
    }
    const auto f = ai::extractFeatures(mono(mid), true);
    EXPECT_NEAR(f.activePercent, 50.0f / 170.0f * 100.0f, 0.001f);
    EXPECT_FLOAT_EQ(f.activeSeconds, 50.0f * 512.0f / 48000.0f);
    // Uniform noise between -0.5 and 0.5 has an RMS of 0.5 / sqrt(3), about -10.8 dB. Silent
    // frames inside the span would pull the level down if they were averaged in.
    EXPECT_NEAR(f.levelDb, 20.0f * std::log10(0.5f / std::sqrt(3.0f)), 0.1f);
    // Noise is flat: the geometric mean of exponentially spread bin powers is
    // about 0.56 of their arithmetic mean.
    EXPECT_NEAR(f.spectralFlatness, 0.56f, 0.05f);
}

TEST(FeatureExtraction, StereoPairOfKnownWidth)
{
    const std::size_t n = lengthOf(2.0);
    const auto f = ai::extractFeatures(make(sine(500.0, 0.5, n), sine(1500.0, 0.15, n)), true);
    // The ratio of the two amplitudes, 0.15 / 0.5. Different frequencies let the peaks of mid and
    // side nearly coincide at some point, which the next check relies on.
    EXPECT_NEAR(f.sideToMidRatio, 0.3f, 0.001f);
    // Left and right peak at mid + side: up to 0.65.
    EXPECT_NEAR(f.peakDb, 20.0f * std::log10(0.65f), 0.05f);
    // Both channels' power: (0.5² + 0.15²) / 2.
    EXPECT_NEAR(f.levelDb, 10.0f * std::log10((0.25f + 0.0225f) / 2.0f), 0.01f);
}

TEST(FeatureExtraction, MonoHasNoWidthAndLeftEqualsRight)
{
    const std::size_t n = lengthOf(1.0);
    const auto f = ai::extractFeatures(mono(noise(0.3, n, 3)), true);
    // Exactly zero, as the side channel holds nothing but zeros.
    EXPECT_EQ(f.sideToMidRatio, 0.0f);
    // All side: the same level and spectrum as all mid, full width.
    const auto g = ai::extractFeatures(make(silence(n), noise(0.3, n, 3)), true);
    EXPECT_FLOAT_EQ(g.levelDb, f.levelDb);
    EXPECT_NEAR(g.centroidHz, f.centroidHz, 0.01f * f.centroidHz);
    // Mid is silent, so the ratio has no meaningful value; the test asks merely for a huge one.
    // Left and right differ only in sign, which leaves power and spectrum as in the mono case.
    EXPECT_GT(g.sideToMidRatio, 1e10f);
}

TEST(FeatureExtraction, DecayingHitsAreConfirmedOnsets)
{
    // Ten decaying hits 250 ms apart; the tenth ends the active span too early
    // to be tested.
    const auto f = ai::extractFeatures(mono(hits(2.5, 0.05, 0.25, 0.006, 0.04)), true);
    EXPECT_EQ(f.onsetCount, 9);
    // The ratio is confirmed onsets over candidates, so 1 means that no rise was rejected.
    EXPECT_EQ(f.onsetRatio, 1.0f);
}

TEST(FeatureExtraction, ARiseThatHoldsIsACandidateButNotAnOnset)
{
    // Steps from silence to a held level: each rise is a candidate, none decays.
    const auto mid = shaped(noise(0.5, lengthOf(2.0), 5), rate,
                            [](double t) { return std::fmod(t, 0.5) < 0.25 && t >= 0.1 ? 1.0 : 0.0; });
    const auto f = ai::extractFeatures(mono(mid), true);
    // The level rises at 0.1, 0.5, 1.0 and 1.5 s and then holds for at least 150 ms, which fails
    // the decay test.
    EXPECT_EQ(f.onsetCount, 0);
    EXPECT_EQ(f.onsetRatio, 0.0f);
}

TEST(FeatureExtraction, OnsetsNeedSixtySixEnvelopeSteps)
{
    // Five 2 ms steps at 0.1, a rise to 1.0 for 40 ms, then 0.3 to the end: one
    // confirmed onset when the envelope is long enough for one test.
    const auto at = [](double t) { return t < 0.01 ? 0.1 : t < 0.05 ? 1.0 : 0.3; };
    for (const auto& [steps, onsets] : {std::pair{65, 0}, std::pair{66, 1}})
    {
        // 96 samples are one 2 ms envelope step at 48 kHz, so the two cases last 130 and 132 ms
        // and differ by a single step.
        const auto mid = signal((std::size_t)steps * 96, rate, at);
        const auto f = ai::extractFeatures(mono(mid), false);
        EXPECT_EQ(f.onsetCount, onsets) << steps;
        EXPECT_EQ(f.onsetRatio, (float)onsets) << steps;
    }
}

TEST(FeatureExtraction, TempoAndMetreAreCopiedButChangeNothingElse)
{
    auto a = make(sine(440.0, 0.4, lengthOf(1.0)), sine(660.0, 0.1, lengthOf(1.0)));
    auto b = a;
    b.bpm = 87.5;
    b.timeSigNumerator = 7;
    b.timeSigDenominator = 8;
    auto fa = ai::extractFeatures(a, true);
    const auto fb = ai::extractFeatures(b, true);
    EXPECT_EQ(fb.bpm, 87.5);
    EXPECT_EQ(fb.timeSigNumerator, 7);
    EXPECT_EQ(fb.timeSigDenominator, 8);
    // Copying the three fields across lets the final comparison cover the rest of the record.
    fa.bpm = fb.bpm;
    fa.timeSigNumerator = fb.timeSigNumerator;
    fa.timeSigDenominator = fb.timeSigDenominator;
    EXPECT_EQ(fa, fb);
}

TEST(FeatureExtraction, UnusableCapturesYieldTheDefaultRecord)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double fs : {0.0, -48000.0, nan, inf})
    {
        auto capture = mono(sine(1000.0, 0.5, 48000), fs);
        // Set so that the comparison also shows the order: the rate is judged before the tempo is
        // copied, and a refused capture keeps nothing.
        capture.bpm = 90.0;
        EXPECT_EQ(ai::extractFeatures(capture, true), ai::AcousticFeatures{}) << fs;
    }
    auto uneven = mono(sine(1000.0, 0.5, 48000));
    // One sample short: a loop over mid that also reads side would run past its end.
    uneven.side.pop_back();
    EXPECT_EQ(ai::extractFeatures(uneven, true), ai::AcousticFeatures{});
}

TEST(FeatureExtraction, NonFiniteSamplesCountAsSilence)
{
    const std::size_t n = lengthOf(1.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const auto allNaN = ai::extractFeatures(make(std::vector<float>(n, nan), std::vector<float>(n, nan)), true);
    expectAllFinite(allNaN);
    expectInsufficient(allNaN);
    EXPECT_EQ(allNaN.peakDb, -120.0f);

    // A few bad samples in a sine measure as the sine with those samples at 0.
    auto clean = sine(1000.0, 0.5, n);
    auto dirty = clean;
    for (std::size_t i : {100u, 5000u, 30000u})
    {
        clean[i] = 0.0f;
        // Uses both kinds of bad value; since the records are compared whole, a NaN surviving in
        // any compared float would fail the test.
        dirty[i] = i == 5000u ? inf : nan;
    }
    EXPECT_EQ(ai::extractFeatures(mono(dirty), true), ai::extractFeatures(mono(clean), true));
}

TEST(FeatureExtraction, OddSampleRatesMeasureTheSameSine)
{
    for (double fs : {8000.0, 11025.0, 44100.0, 96000.0, 192000.0})
    {
        const auto f = ai::extractFeatures(mono(sine(440.0, 0.5, lengthOf(1.0, fs), fs), fs), true);
        EXPECT_NEAR(f.levelDb, -9.03f, 0.05f) << fs;
        EXPECT_NEAR(f.centroidHz, 440.0f, 10.0f) << fs;
        EXPECT_NEAR(f.durationSeconds, 1.0f, 1e-4f) << fs;
        EXPECT_EQ(f.sampleRate, fs);
    }
    // A rate far too low for a spectrum frame still gives a finite record.
    const auto low = ai::extractFeatures(mono(noise(0.5, 600, 1), 100.0), true);
    expectAllFinite(low);
    EXPECT_EQ(low.centroidHz, 1000.0f);
}

TEST(FeatureExtraction, SpectrumOrderFollowsTheRate)
{
    // The order is a power of two: 4096 samples at 48 kHz and 8192 at 96 kHz both span 85 ms.
    // Keeping that span at 768 kHz would take order 16, but 15 is the upper limit; 1 Hz shows the
    // lower one, 10.
    const std::pair<double, int> cases[] = {{8000.0, 10},  {44100.0, 12}, {48000.0, 12},
                                            {96000.0, 13}, {192000.0, 14}, {768000.0, 15}, {1.0, 10}};
    for (const auto& [fs, order] : cases)
        EXPECT_EQ(ai::spectrumOrder(fs), order) << fs;
}

TEST(FeatureExtraction, TooLittleActiveAudioIsInsufficient)
{
    // 0.1 s of tone in two seconds of silence: under the 0.12 s that a class needs.
    const auto mid = shaped(sine(1000.0, 0.5, lengthOf(2.0)), rate,
                            [](double t) { return t >= 0.5 && t < 0.6 ? 1.0 : 0.0; });
    const auto f = ai::extractFeatures(mono(mid), true);
    // The tone covers samples 24000 to 28799 and so touches eleven frames of 512. Even with the
    // two partial ones counted in full, that is 5632 samples or 0.117 s.
    EXPECT_LT(f.activeSeconds, 0.12f);
    expectInsufficient(f);
}

TEST(FeatureExtraction, WithoutClassificationAValidCaptureGetsNoTexts)
{
    const auto valid = ai::extractFeatures(mono(sine(1000.0, 0.5, lengthOf(1.0))), false);
    EXPECT_EQ(valid.classCode, 0);
    EXPECT_EQ(valid.label, "");
    EXPECT_EQ(valid.description, "");
    EXPECT_EQ(valid.hint, "");
    EXPECT_FALSE(valid.spareFlag);
    EXPECT_EQ(valid.spareText, "");

    // The lack of audio is reported even when no classification was asked for.
    expectInsufficient(ai::extractFeatures(mono(silence(lengthOf(1.0))), false));
}

namespace
{
struct ClassCase
{
    const char* name;
    // A function rather than a capture, so that the signals are synthesised inside the test and
    // not while the program starts.
    std::function<ai::ListenCapture()> make;
    int classCode;
    const char* label;
    const char* description;
};

const std::size_t classLength = lengthOf(3.0);

const ClassCase classCases[] = {
    {"low kicks", [] { return mono(hits(3.0, 0.05, 0.25, 0.03, 0.2, 55.0)); }, 1, "推测低频打击乐",
     "快起衰减型瞬态"},
    {"noise hits", [] { return mono(hits(3.0, 0.05, 0.25, 0.006, 0.04)); }, 2, "推测打击乐", "快起衰减型瞬态"},
    {"sung vowel",
     [] { return mono(harmonicTone(300.0, 20, 0.8, 0.2, classLength, 3.0)); }, 4, "推测人声或旋律主奏",
     "谐波发声伴随音色变化"},
    {"wide mix",
     []
     {
         // Broadband noise carries a low and a middle tone, neither loud enough
         // to make the short-term level jump; independent noise on the side.
         const auto tones = plus(sine(150.0, 0.11, classLength), sine(800.0, 0.14, classLength));
         return make(plus(tones, noise(0.3, classLength, 21)), noise(0.15, classLength, 22));
     },
     5, "推测混音或总线", "持续宽频复合动态"},
    {"mid chord",
     []
     {
         // The three tones lie between 250 and 2000 Hz, which gives the concentrated middle band
         // of this class; the weak noise adds a broad floor.
         auto chord = plus(plus(sine(880.0, 0.2, classLength), sine(1108.7, 0.2, classLength)),
                           sine(1318.5, 0.2, classLength));
         return mono(plus(chord, noise(0.08, classLength, 31)));
     },
     8, "合唱或持续旋律（待确认）", "中频集中持续织体"},
    {"low drone", [] { return mono(plus(sine(100.0, 0.4, classLength), sine(3000.0, 0.05, classLength))); }, 6,
     "推测乐器或持续音色", "音色与动态混合特征"},
};
} // namespace

TEST(FeatureExtraction, ClassifiesEachKindOfSource)
{
    for (const auto& c : classCases)
    {
        // Built afresh for each row; the failure text prints the whole record, which shows the
        // feature that pushed a source into another class.
        const auto f = ai::extractFeatures(c.make(), true);
        EXPECT_EQ(f.classCode, c.classCode) << c.name << ": " << testing::PrintToString(f);
        EXPECT_EQ(f.label, c.label) << c.name;
        EXPECT_EQ(f.description, c.description) << c.name;
        EXPECT_EQ(f.hint, "") << c.name;
        EXPECT_NEAR(sumOfShares(f), 100.0f, 0.01f) << c.name;
    }
}

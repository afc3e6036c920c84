/*
 * Runs ai::tuneCandidate on synthetic captures and checks what it writes into the candidate: the
 * main control that reaches a target gain reduction, the output control that matches the level,
 * the measured figures and the three result flags. trial() supplies the start, while mainControl()
 * and outputControl() pick the field that belongs to the candidate's mode. DirectRun bypasses the
 * search and calls ai::simulateCandidate once at a chosen output setting, so that a simulation is
 * tested apart from the tuning. The last tests check outputControlToDb and setMainControl with
 * plain numbers.
 */
#include "listen/CandidateTuning.h"

#include "support/unit/Captures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using namespace captures;

// A starting setting of the mode as the analysis makes one.
ai::ListenCandidate trial(int mode, float target)
{
    ai::ListenCandidate c;
    c.mode = mode;
    c.voxGate = -80.0f;
    c.fetRelease = 4.5f;
    c.vcaRatio = 2.0f;
    c.vcaRelease = 250.0f;
    c.targetGainReductionDb = target;
    return c;
}

// The array order is the mode numbering: 0 leveler, 1 VCA, 2 FET, 3 Opto. The index is not
// checked, so callers must pass a mode from 0 to 3; the tests of unknown modes compare whole
// records instead.
float mainControl(const ai::ListenCandidate& c)
{
    const float values[] = {c.voxComp, c.vcaThreshold, c.fetInput, c.optoPeakReduction};
    return values[c.mode];
}

float outputControl(const ai::ListenCandidate& c)
{
    const float values[] = {c.voxGain, c.vcaMakeup, c.fetOutput, c.optoGain};
    return values[c.mode];
}

// Tenths such as 27.4 have no exact binary form, so the distance to the nearest whole number of
// tenths gets a small tolerance. 27.43 would be 0.3 away and fail.
bool onTenthGrid(float v)
{
    return std::abs(10.0f * v - std::round(10.0f * v)) < 1e-3f;
}

// The context that tuneCandidate builds, for running one simulation directly:
// every frame active.
struct DirectRun
{
    explicit DirectRun(const ai::ListenCapture& capture)
        : n((int)capture.mid.size()), excerpt(2, n), active((std::size_t)((n + frame - 1) / frame), true)
    {
        for (int i = 0; i < n; ++i)
        {
            // Rebuilds left as mid + side and right as mid - side, so the simulation gets a stereo
            // signal.
            excerpt.setSample(0, i, capture.mid[(std::size_t)i] + capture.side[(std::size_t)i]);
            excerpt.setSample(1, i, capture.mid[(std::size_t)i] - capture.side[(std::size_t)i]);
        }
    }

    ai::SimulationResult run(const ai::ListenCandidate& candidate, float output,
                             const std::atomic<bool>* cancel = nullptr) const
    {
        // The cast to 64 bits comes before the doubling, so the product cannot overflow an int.
        const ai::SimulationContext context{candidate, spec, 96, rate, n, cancel, excerpt, active, frame,
                                            2 * (std::int64_t)n};
        return ai::simulateCandidate(context, output);
    }

    static constexpr int frame = 960;
    const juce::dsp::ProcessSpec spec{rate, 96, 2};
    // Must stay declared above excerpt and active: members are initialised in declaration order,
    // and both take their size from n. The frame count rounds up, so 24000 samples give 25 frames
    // and 24001 would give 26.
    int n;
    juce::AudioBuffer<float> excerpt;
    std::vector<bool> active;
};

// These are the values of a result that no simulation has filled in: levels at the -120 dB floor
// and no reduction. They are assigned, not computed, hence the exact comparisons.
void expectNothingMeasured(const ai::SimulationResult& r)
{
    EXPECT_EQ(r.outputLevelDb, -120.0f);
    EXPECT_EQ(r.outputPeakDb, -120.0f);
    EXPECT_EQ(r.gainReductionDb, 0.0f);
    EXPECT_EQ(r.maxGainReductionDb, 0.0f);
}
} // namespace

TEST(CandidateTuning, ReachesTheTargetOnEveryModesEngine)
{
    // Loudest bursts at -12 dBFS leave every engine room for its peaks.
    const auto capture = programme(2.0, 2104, rate, -12.0);
    // The tolerance below works out as 0.36 dB for the 3 dB target; for 8 dB, 12 % would be 0.96
    // dB and the clamp holds it at 0.75.
    for (int mode = 0; mode < 4; ++mode)
        for (float target : {3.0f, 8.0f})
        {
            auto c = trial(mode, target);
            ai::tuneCandidate(capture, c, nullptr);
            SCOPED_TRACE(testing::Message() << "mode " << mode << " target " << target);
            // The analysis' tolerance for a manual target: 12 %, 0.25 .. 0.75 dB.
            EXPECT_NEAR(c.gainReductionDb, target, std::clamp(0.12f * target, 0.25f, 0.75f));
            EXPECT_GE(c.maxGainReductionDb, c.gainReductionDb);
            EXPECT_TRUE(c.levelMatched);
            EXPECT_FALSE(c.peakLimited);
            EXPECT_TRUE(c.accepted);
            // Exact, because the target is the input level plus 0.2 dB in the same float
            // arithmetic. The output then has to land near it, since the control moves in tenths.
            EXPECT_EQ(c.levelTargetDb, c.inputLevelDb + 0.2f);
            EXPECT_NEAR(c.outputLevelDb, c.levelTargetDb, 0.35f);
            EXPECT_LE(c.outputPeakDb, 0.0f);
            EXPECT_TRUE(onTenthGrid(mainControl(c)));
            EXPECT_TRUE(onTenthGrid(outputControl(c)));
            // Thresholds are stored negated, dials as they are.
            EXPECT_EQ(mainControl(c) < 0.0f, mode <= 1);
        }
}

TEST(CandidateTuning, DeeperTargetsNeedMoreOfTheMainControl)
{
    const auto capture = programme(2.0);
    for (int mode = 0; mode < 4; ++mode)
    {
        auto light = trial(mode, 2.0f), heavy = trial(mode, 8.0f);
        ai::tuneCandidate(capture, light, nullptr);
        ai::tuneCandidate(capture, heavy, nullptr);
        // Compared by magnitude, as modes 0 and 1 store the control negated: a deeper threshold is
        // a smaller number there.
        EXPECT_GT(std::abs(mainControl(heavy)), std::abs(mainControl(light))) << mode;
    }
}

TEST(CandidateTuning, WorksAtOtherSampleRates)
{
    for (double fs : {44100.0, 96000.0})
    {
        auto c = trial(1, 4.0f);
        ai::tuneCandidate(programme(2.0, 2104, fs), c, nullptr);
        EXPECT_NEAR(c.gainReductionDb, 4.0f, 0.48f) << fs;
        EXPECT_TRUE(c.accepted) << fs;
    }
}

TEST(CandidateTuning, ADryShareIsTunedBySimulatedOutputSteps)
{
    const auto capture = programme(2.0);
    for (int mode : {1, 3})
    {
        auto c = trial(mode, 4.0f);
        // Both mixes are set and each mode uses its own. With half of the signal dry, the output
        // control no longer shifts the whole output by its own dB value, so one subtraction cannot
        // find the setting.
        c.vcaMix = c.optoMix = 50.0f;
        ai::tuneCandidate(capture, c, nullptr);
        EXPECT_NEAR(c.gainReductionDb, 4.0f, 0.48f) << mode;
        EXPECT_TRUE(c.levelMatched) << mode;
        // The search keeps the output at or below the level target.
        EXPECT_LE(c.outputLevelDb, c.levelTargetDb + 0.01f) << mode;
        EXPECT_LE(c.outputPeakDb, -0.1f) << mode;
    }
}

TEST(CandidateTuning, InputLevelIsTheRmsOfTheActiveFrames)
{
    // Half a second of a 0.5 tone, then half a second 74 dB down, below the
    // 40 dB that a frame needs to count: -9.03 dB, the tone's level.
    const auto mid = shaped(sine(1000.0, 0.5, lengthOf(1.0)), rate, [](double t) { return t < 0.5 ? 1.0 : 2e-4; });
    auto c = trial(1, 0.0f);
    ai::tuneCandidate(mono(mid), c, nullptr);
    // Averaging over both halves would read about 3 dB lower, near -12.04 dB, so this also shows
    // that the quiet frames are left out.
    EXPECT_NEAR(c.inputLevelDb, -9.031f, 0.01f);
    EXPECT_FLOAT_EQ(c.levelTargetDb, c.inputLevelDb + 0.2f);
}

TEST(CandidateTuning, WithoutATargetTheMainControlStays)
{
    // A target of zero skips the search for the main control, but the level is still measured and
    // matched.
    auto c = trial(1, 0.0f);
    c.vcaThreshold = -13.7f;
    ai::tuneCandidate(programme(1.0), c, nullptr);
    EXPECT_EQ(c.vcaThreshold, -13.7f);
    // A run that returned early would leave the threshold alone too; a level target that has moved
    // off -120 shows that this one did its work.
    EXPECT_NE(c.levelTargetDb, -120.0f);
    EXPECT_TRUE(c.levelMatched);
}

TEST(CandidateTuning, OutputControlStopsJustBelowTheTopWhenHeadroomIsAmple)
{
    struct Case
    {
        const char* name;
        ai::ListenCandidate candidate;
        float expected;
    };
    auto leveler = trial(0, 0.0f);
    leveler.voxComp = 0.0f; // the leveler passes the signal as it is
    auto vca = trial(1, 0.0f);
    vca.vcaThreshold = -60.0f;
    vca.vcaRatio = 20.0f;
    auto fet = trial(2, 0.0f);
    fet.fetInput = 0.2f; // -80 dB into the FET
    // Each expected value is 0.1 below the top of its range: 0, 24 and 48. The leveler passes the
    // tone unchanged and would need +0.2 dB to reach the level target, which its control cannot
    // give.
    const Case cases[] = {{"leveler", leveler, -0.1f}, {"vca", vca, 23.9f}, {"fet", fet, 47.9f}};

    // A steady tone that fades in, so that no attack lets a peak through: heavy
    // compression leaves it far below its level and its peak.
    const auto fadeIn = [](double t) { return std::min(1.0, t / 0.3); };
    const auto tone = make(shaped(sine(500.0, 0.5, lengthOf(1.0)), rate, fadeIn),
                           shaped(sine(500.0, 0.25, lengthOf(1.0)), rate, fadeIn));
    // Iterates by copy, because the table is const and the tuning writes into the candidate.
    for (auto c : cases)
    {
        ai::tuneCandidate(tone, c.candidate, nullptr);
        EXPECT_FLOAT_EQ(outputControl(c.candidate), c.expected) << c.name;
    }
}

TEST(CandidateTuning, UnusableExcerptsOnlyClearTheFlags)
{
    struct Case
    {
        const char* name;
        ai::ListenCapture capture;
        int mode;
    };
    auto quiet = programme(1.0);
    // Each channel is scaled by 5e-7, so for samples within full scale mid + side stays at or
    // below 1e-6.
    for (auto* channel : {&quiet.mid, &quiet.side})
        for (auto& x : *channel)
            x *= 1e-6f / 2.0f;
    const Case cases[] = {
        {"511 samples", programme(511.0 / rate), 1},
        {"silence", mono(silence(lengthOf(1.0))), 1},
        {"peak under 1e-6", quiet, 2},
        {"rate 0", make(programme(1.0).mid, programme(1.0).side, 0.0), 0},
        {"rate NaN", make(programme(1.0).mid, programme(1.0).side, std::numeric_limits<double>::quiet_NaN()), 3},
        {"unknown mode", programme(1.0), 7},
    };
    for (const auto& c : cases)
    {
        auto candidate = trial(c.mode, 4.0f);
        // The flags start as true so that clearing them is visible; comparing the whole record
        // then shows that no other field was touched.
        candidate.peakLimited = candidate.levelMatched = candidate.accepted = true;
        auto expected = candidate;
        expected.peakLimited = expected.levelMatched = expected.accepted = false;
        ai::tuneCandidate(c.capture, candidate, nullptr);
        EXPECT_EQ(candidate, expected) << c.name;
    }

    auto tuned = trial(1, 4.0f);
    // One sample more than the refused 511: 512 is the shortest excerpt that gets measured.
    ai::tuneCandidate(programme(512.0 / rate), tuned, nullptr);
    EXPECT_NE(tuned.inputLevelDb, -120.0f);
}

TEST(CandidateTuning, NonFiniteSamplesCountAsSilence)
{
    auto clean = programme(1.0);
    auto dirty = clean;
    for (std::size_t i : {10u, 20'000u, 40'000u})
    {
        // Zeros in the clean copy stand where the dirty one has NaN or infinity, so equal results
        // mean that bad samples were replaced by 0. A NaN that reached a result would break the
        // equality, since NaN differs from itself.
        clean.mid[i] = clean.side[i] = 0.0f;
        dirty.mid[i] = std::numeric_limits<float>::quiet_NaN();
        dirty.side[i] = std::numeric_limits<float>::infinity();
    }
    auto a = trial(2, 4.0f), b = trial(2, 4.0f);
    ai::tuneCandidate(clean, a, nullptr);
    ai::tuneCandidate(dirty, b, nullptr);
    EXPECT_EQ(a, b);
    // Rules out that the two agree merely because both were refused.
    EXPECT_TRUE(b.accepted);
}

TEST(CandidateTuning, ACancelBeforeTheStartChangesNothing)
{
    std::atomic<bool> cancel{true};
    auto candidate = trial(1, 4.0f);
    const auto before = candidate;
    ai::tuneCandidate(programme(1.0), candidate, &cancel);
    EXPECT_EQ(candidate, before);
}

TEST(CandidateTuning, ACancelDuringTheSearchStopsIt)
{
    // Thirty seconds take the search long enough that the cancel lands in it;
    // the search then ends without its final run.
    const auto capture = programme(30.0);
    std::atomic<bool> cancel{false};
    auto candidate = trial(0, 6.0f);
    // Started after the capture is built, so that the flag is not raised during the synthesis. The
    // thread must be joined before its destructor runs, or the program terminates.
    std::thread canceller([&] { cancel = true; });
    ai::tuneCandidate(capture, candidate, &cancel);
    canceller.join();
    EXPECT_FALSE(candidate.accepted);
    // The measured figures come from the final run, so a cancelled search leaves them at their
    // starting values.
    EXPECT_EQ(candidate.outputLevelDb, -120.0f);
    EXPECT_EQ(candidate.gainReductionDb, 0.0f);
}

TEST(SimulateCandidate, CancelledOrUnknownModeMeasuresNothing)
{
    const DirectRun run(programme(0.5));
    std::atomic<bool> cancel{true};
    expectNothingMeasured(run.run(trial(1, 4.0f), 0.0f, &cancel));
    // 4 and -1 are the nearest values on either side of the valid modes 0 to 3.
    expectNothingMeasured(run.run(trial(4, 4.0f), 0.0f));
    expectNothingMeasured(run.run(trial(-1, 4.0f), 0.0f));
}

TEST(SimulateCandidate, OutputControlIsAGainOfTheFullyWetOutput)
{
    const DirectRun run(programme(0.5));
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto c = trial(mode, 4.0f);
        // The settings at which the output control is 0 dB: the FET dial at 24 and the Opto dial
        // at 40, as the curve test below confirms.
        const float neutral[] = {0.0f, 0.0f, 24.0f, 40.0f};
        // Settings for -6 dB. The Opto curve there is 60 * (dial / 40)^0.75 - 60, so -6 needs a
        // ratio of 0.9^(1 / 0.75) and a dial near 34.8.
        const float quieter[] = {-6.0f, -6.0f, 18.0f, 40.0f * std::pow(0.9f, 1.0f / 0.75f)};
        const auto a = run.run(c, neutral[mode]);
        const auto b = run.run(c, quieter[mode]);
        EXPECT_NEAR(b.outputLevelDb - a.outputLevelDb, -6.0f, 0.05f) << mode;
        EXPECT_NEAR(b.outputPeakDb - a.outputPeakDb, -6.0f, 0.05f) << mode;
        // The output gain sits behind the compression, so changing it must not alter the
        // reduction.
        EXPECT_NEAR(b.gainReductionDb, a.gainReductionDb, 1e-4f) << mode;
        EXPECT_GT(a.gainReductionDb, 0.0f) << mode;
        EXPECT_GE(a.maxGainReductionDb, a.gainReductionDb) << mode;
    }
}

TEST(SimulateCandidate, AReleaseOfZeroRunsAsTheAutomaticRelease)
{
    const DirectRun run(programme(0.5));
    auto zero = trial(1, 4.0f), automatic = trial(1, 4.0f), fixed = trial(1, 4.0f);
    zero.vcaRelease = 0.0f;
    automatic.vcaRelease = 2000.0f;
    fixed.vcaRelease = 150.0f;
    const auto a = run.run(zero, 0.0f), b = run.run(automatic, 0.0f), c = run.run(fixed, 0.0f);
    EXPECT_EQ(a.gainReductionDb, b.gainReductionDb);
    EXPECT_EQ(a.outputLevelDb, b.outputLevelDb);
    // Shows that the release does matter for this material; otherwise the two equalities above
    // would prove nothing.
    EXPECT_NE(a.gainReductionDb, c.gainReductionDb);
}

TEST(CandidateTuning, TheSmoothLevelersDelayIsMeasuredAligned)
{
    // 20 ms bursts 40 ms apart, on the 20 ms frames: output measured against
    // the wrong input samples would miss most of each burst.
    const auto mid = shaped(noise(0.5, lengthOf(1.0), 9), rate,
                            [](double t) { return std::fmod(t, 0.06) < 0.02 ? 1.0 : 0.0; });
    const auto capture = mono(mid);
    for (bool smooth : {false, true})
    {
        auto c = trial(0, 0.0f);
        c.voxComp = 0.0f;
        c.voxSmooth = smooth;
        ai::tuneCandidate(capture, c, nullptr);
        // With no compression, only the output control's highest setting, -0.1 dB, separates
        // output from input, with or without the smooth mode.
        EXPECT_NEAR(c.outputLevelDb - c.inputLevelDb, -0.1f, 0.05f) << smooth;
        EXPECT_TRUE(c.accepted) << smooth;
    }
}

TEST(CandidateTuning, OutputControlCurves)
{
    // Height of the Opto curve above -80 dB at dial 1, about 23.8 dB. Below 1 the curve is a
    // straight line, so 0.5 gives half of that, about -68.1 dB.
    const float optoBelowOne = 60.0f * std::pow(0.025f, 0.75f) - 60.0f + 80.0f;
    struct Case
    {
        int mode;
        float value, db;
    };
    // The FET dial reads as value - 24 dB from 1 upwards; from 0.2 to 1 it is a line from -80 to
    // -23, so 0.6 is halfway at -51.5. The Opto power law would give about 59 dB at 100, but 40 is
    // expected: another law holds above dial 40.
    const Case cases[] = {
        {0, -7.5f, -7.5f}, {1, 13.0f, 13.0f},   {2, 0.1f, -80.0f},  {2, 0.6f, 0.4f * 57.0f / 0.8f - 80.0f},
        {2, 24.0f, 0.0f},  {2, 48.0f, 24.0f},   {3, 0.0f, -80.0f},  {3, 0.5f, optoBelowOne * 0.5f - 80.0f},
        {3, 40.0f, 0.0f},  {3, 100.0f, 40.0f},  {3, 10.0f, 60.0f * std::pow(0.25f, 0.75f) - 60.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ai::outputControlToDb(c.mode, c.value), c.db, 1e-3f) << c.mode << " " << c.value;
}

TEST(CandidateTuning, MainControlIsStoredOnATenthGrid)
{
    struct Case
    {
        int mode;
        float magnitude, stored;
    };
    // Rounds to the nearest tenth, then applies the sign of the mode: 27.421875 becomes 274 tenths
    // and is stored as -27.4. 12.25 is exact in binary, a true half, and goes up to 12.3.
    const Case cases[] = {{1, 27.421875f, -27.4f}, {0, 3.04f, -3.0f}, {2, 12.25f, 12.3f}, {3, 99.96f, 100.0f}};
    for (const auto& c : cases)
    {
        auto candidate = trial(c.mode, 4.0f);
        ai::setMainControl(candidate, c.magnitude);
        EXPECT_FLOAT_EQ(mainControl(candidate), c.stored) << c.mode;
    }
}

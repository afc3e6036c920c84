/*
 * Runs the whole listen analysis through buildListenSuggestion: a request is checked, the capture
 * measured, one or more engines are tuned as trials, and the best-scoring trial becomes the
 * suggestion with a message for the user. Most tests use the real tuning, so expected messages are
 * assembled from the figures that the result itself reports. Two tests pass in a tuning of their
 * own to fix the scores and check ties and retries. The helpers in listen_analysis, such as
 * tolerance, score, depth and bias, are also checked directly with numbers.
 */
#include "listen/ListenAnalysis.h"

#include "support/unit/Captures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <thread>

namespace
{
using namespace captures;

const juce::String invalidText = juce::String::fromUTF8("目标压缩量需为 0.5～24 dB，或选择自动深度。");
const juce::String insufficientText = juce::String::fromUTF8("有效音频不足，请播放代表性段落后重新监听。");

// juce::String takes a plain char pointer as ASCII, so text with Chinese characters has to go
// through fromUTF8.
juce::String u(const char* text)
{
    return juce::String::fromUTF8(text);
}

// One decimal, as a reader of the message expects it.
juce::String tenths(float value)
{
    // Formats independently of listen_analysis::formatTenths, so that the message tests do not
    // check that function against itself.
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << value;
    return out.str();
}

// The two measured lines of the message for candidate c.
juce::String measuredLines(const ai::ListenCandidate& c)
{
    // Takes the numbers from the candidate, so a message test checks wording, order and rounding
    // without fixing what the tuning measured. The level difference is output minus input,
    // negative when the result is quieter.
    return u("\n实测主体压缩约 ") + tenths(c.gainReductionDb) + u(" dB，最大约 ") + tenths(c.maxGainReductionDb)
           + " dB" + u("\n输出与输入电平差 ") + tenths(c.outputLevelDb - c.inputLevelDb) + " dB";
}

// A message ends with the ready line or the not-ready line; after a failure with a manual target
// the third line follows the second.
const char* const readyLine = "\n这是可微调的起点；可重新测算或撤销。";
const char* const notReadyLine = "\n当前片段未得到合理起点，尚未应用。请更换片段或调整目标压缩量。";
const char* const manualNotReadyLine = "\n当前引擎／素材未同时满足目标和电平要求。目标未降低，参数未应用。";

ai::ListenResult analyse(const ai::ListenCapture& capture, float target, int engine, bool voxSmooth = false,
                         const std::atomic<bool>* cancel = nullptr)
{
    // A target of 0 asks for an automatic depth and an engine of -1 for an automatic choice. Note
    // that the argument order differs from that of the function called here.
    return buildListenSuggestion(capture, voxSmooth, cancel, ai::ListenRequest{target, engine});
}

// Sources of known class (the feature tests show each one's class).
ai::ListenCapture vowel(double seconds = 1.5, double amplitude = 0.2)
{
    // An amplitude of 2.0 instead of 0.2 gives the same voice 20 dB louder, which the tests use as
    // a source whose level cannot be matched.
    return mono(harmonicTone(300.0, 20, 0.8, amplitude, lengthOf(seconds), 3.0));
}

ai::ListenCapture chord(double seconds = 1.5)
{
    const std::size_t n = lengthOf(seconds);
    return mono(plus(plus(plus(sine(880.0, 0.2, n), sine(1108.7, 0.2, n)), sine(1318.5, 0.2, n)), noise(0.08, n, 31)));
}

ai::ListenCapture wideMix(double seconds = 1.5)
{
    const std::size_t n = lengthOf(seconds);
    return make(plus(plus(sine(150.0, 0.11, n), sine(800.0, 0.14, n)), noise(0.3, n, 21)), noise(0.15, n, 22));
}

ai::ListenCapture drumHits(double seconds = 1.5)
{
    return mono(hits(seconds, 0.05, 0.25, 0.006, 0.04));
}

// An empty trial list alone would not show that the chosen candidate was left at its defaults, so
// that is compared as well.
void expectNoTrial(const ai::ListenResult& r)
{
    EXPECT_FALSE(r.ready);
    EXPECT_TRUE(r.candidates.empty());
    EXPECT_EQ(r.candidate, ai::ListenCandidate{});
}
} // namespace

TEST(ListenAnalysis, InvalidRequestsAreRefusedBeforeAnyMeasurement)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Targets outside 0.5 to 24 dB, with 0.49 and 24.01 just past the edges, and engines just
    // outside -1 to 3. Zero is not among them, as it means automatic. NaN fails every comparison,
    // so a check written as "below or above" would let it through.
    const ai::ListenRequest requests[] = {{0.3f, 1}, {30.0f, 1}, {nan, 1}, {inf, 1}, {-1.0f, 1},
                                      {0.49f, 1}, {24.01f, 1}, {4.0f, 4}, {4.0f, -2}};
    const auto capture = programme(1.5);
    for (const auto& request : requests)
    {
        const auto r = buildListenSuggestion(capture, false, nullptr, request);
        EXPECT_EQ(r.message, invalidText) << request.targetDb << " " << request.engine;
        // The features are still the default record, which shows that the request is judged before
        // the capture is measured.
        EXPECT_EQ(r.features, ai::AcousticFeatures{});
        expectNoTrial(r);
    }
}

TEST(ListenAnalysis, TheEdgesOfTheRequestAreValid)
{
    const ai::ListenRequest requests[] = {{0.0f, 1}, {0.5f, 1}, {24.0f, 1}, {4.0f, -1}, {4.0f, 0}, {4.0f, 3}};
    for (const auto& request : requests)
        EXPECT_TRUE(listen_analysis::isValidRequest(request)) << request.targetDb << " " << request.engine;

    // Runs the lowest valid target through the whole analysis, to show that the edge is also
    // carried unchanged into the trial.
    const auto r = analyse(vowel(), 0.5f, 1);
    EXPECT_NE(r.message, invalidText);
    ASSERT_EQ(r.candidates.size(), 1u);
    EXPECT_EQ(r.candidates[0].targetGainReductionDb, 0.5f);
}

TEST(ListenAnalysis, CapturesWithoutEnoughAudioAreRefused)
{
    const auto activeTenth = shaped(sine(1000.0, 0.5, lengthOf(2.0)), rate,
                                    [](double t) { return t >= 0.5 && t < 0.6 ? 1.0 : 0.0; });
    const std::size_t n = lengthOf(1.5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        ai::ListenCapture capture;
    };
    // Too little sound, too little time, or data that cannot be measured: the user sees the same
    // text for each. The capture of 0.8 s is sound in itself and fails by its length alone.
    const Case cases[] = {
        {"silence", mono(silence(lengthOf(2.0)))},
        {"0.8 seconds", programme(0.8)},
        {"0.1 seconds active", mono(activeTenth)},
        {"rate 0", make(programme(1.5).mid, programme(1.5).side, 0.0)},
        {"uneven channels", make(programme(1.5).mid, programme(1.4).side)},
        {"all NaN", make(std::vector<float>(n, nan), std::vector<float>(n, nan))},
        {"empty", mono({})},
    };
    // Both a fully manual and a fully automatic request are tried, since they take different paths
    // after this check.
    for (const auto& c : cases)
        for (const ai::ListenRequest request : {ai::ListenRequest{4.0f, 1}, ai::ListenRequest{0.0f, -1}})
        {
            const auto r = buildListenSuggestion(c.capture, false, nullptr, request);
            EXPECT_EQ(r.message, insufficientText) << c.name << " " << request.engine;
            expectNoTrial(r);
        }
}

TEST(ListenAnalysis, TheEditorsRequestTriesTheCurrentModeOnce)
{
    const auto r = analyse(programme(3.0), 4.0f, 1);
    ASSERT_EQ(r.candidates.size(), 1u);
    const auto& c = r.candidate;
    // The record of the trial is the chosen one, but for the explanation.
    auto chosen = c;
    // The explanation is written to the chosen candidate and not to the record in the list, so it
    // is cleared before the two are compared.
    chosen.explanation = {};
    EXPECT_EQ(chosen, r.candidates[0]);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.targetGainReductionDb, 4.0f);
    EXPECT_EQ(c.title, u("VCA · 动态起点"));
    EXPECT_EQ(c.sourceLabel, u("手动目标"));
    // The manual tolerance at 4 dB: 12 % is 0.48, within the limits of 0.25 and 0.75.
    EXPECT_NEAR(c.gainReductionDb, 4.0f, 0.48f);
    EXPECT_TRUE(c.accepted);
    EXPECT_TRUE(r.ready);
    // Without classification the features carry no class.
    EXPECT_EQ(r.features.classCode, 0);
    EXPECT_EQ(r.features.label, "");

    const auto expected = u("VCA / 手动目标\n目标主体压缩 4.0 dB（固定当前引擎）") + measuredLines(c) + u(readyLine);
    EXPECT_EQ(r.message, expected);
    // The same text is kept in the candidate, so the explanation stays with the setting.
    EXPECT_EQ(c.explanation, r.message);
}

TEST(ListenAnalysis, EveryModeCanBeTheFixedEngine)
{
    const char* titles[] = {"LEV · 动态起点", "VCA · 动态起点", "FET · 动态起点", "Opto · 动态起点"};
    // The loudest bursts are at -12 dBFS, which leaves headroom to restore the level after 6 dB of
    // compression on each engine.
    const auto capture = programme(1.5, 77, rate, -12.0);
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto r = analyse(capture, 6.0f, mode);
        ASSERT_EQ(r.candidates.size(), 1u) << mode;
        EXPECT_EQ(r.candidate.mode, mode);
        EXPECT_EQ(r.candidate.title, u(titles[mode]));
        EXPECT_TRUE(r.message.startsWith(modeShortName(mode) + u(" / 手动目标\n目标主体压缩 6.0 dB"))) << mode;
        EXPECT_TRUE(r.ready) << mode;
    }
}

TEST(ListenAnalysis, AManualTargetThatCannotBeMetIsShownButNotReady)
{
    // Ten times over full scale: no setting brings the level back without
    // clipping, so the level test fails on every engine.
    const auto r = analyse(vowel(1.5, 2.0), 4.0f, 1);
    ASSERT_EQ(r.candidates.size(), 1u);
    EXPECT_FALSE(r.ready);
    // The trial is still returned with its measurements, so that the user can see how far off it
    // was; accepted and ready keep it from being applied.
    EXPECT_FALSE(r.candidate.accepted);
    // Both closing lines appear here, the general one first and then the one for manual targets.
    const auto expected = u("VCA / 手动目标\n目标主体压缩 4.0 dB（固定当前引擎）") + measuredLines(r.candidate)
                          + u(notReadyLine) + u(manualNotReadyLine);
    EXPECT_EQ(r.message, expected);
}

TEST(ListenAnalysis, AnUncertainSourceTriesOnlyTheVca)
{
    for (const auto& [name, capture, label] :
         {std::tuple{"chord", chord(), "合唱或持续旋律（待确认）"},
          std::tuple{"sine", mono(sine(500.0, 0.3, lengthOf(1.5))), "推测乐器或持续音色"}})
    {
        // The engine is left open, yet a single trial is expected: for these two classes the
        // four-way comparison is replaced by the VCA as a general start.
        const auto r = analyse(capture, 4.0f, -1);
        ASSERT_EQ(r.candidates.size(), 1u) << name;
        EXPECT_EQ(r.candidate.mode, 1) << name;
        EXPECT_EQ(r.candidate.sourceLabel, u(label)) << name;
        // Whether the trial succeeds is not the point of this test, so the ending follows r.ready;
        // the sentence about the uncertain source appears in both cases.
        const auto expected = u(label) + u(" / VCA\n声源判定不明确，采用 VCA 通用起点。\n目标主体压缩 4.0 dB")
                              + measuredLines(r.candidate) + (r.ready ? u(readyLine) : u(notReadyLine) + u(manualNotReadyLine));
        EXPECT_EQ(r.message, expected) << name;
    }
}

TEST(ListenAnalysis, AnAutomaticDepthForAFixedEngineFollowsTheClass)
{
    // A mix: 1.8 dB; the message shows no target, only the fixed engine.
    const auto r = analyse(wideMix(), 0.0f, 2);
    EXPECT_EQ(r.features.classCode, 5);
    ASSERT_EQ(r.candidates.size(), 1u);
    // For a mix the depth is a fixed 1.8 dB, however wide its dynamic range. A fixed engine still
    // needs the class here, because the depth depends on it.
    EXPECT_EQ(r.candidate.targetGainReductionDb, 1.8f);
    EXPECT_TRUE(r.ready);
    const auto expected = u("推测混音或总线 / FET（固定当前引擎）") + measuredLines(r.candidate) + u(readyLine);
    EXPECT_EQ(r.message, expected);
}

TEST(ListenAnalysis, AnAutomaticEngineTriesAllFourAndKeepsTheBestScore)
{
    const auto r = analyse(vowel(), 0.0f, -1);
    EXPECT_EQ(r.features.classCode, 4);
    ASSERT_EQ(r.candidates.size(), 4u);
    // Repeats the choice outside the analysis: the bias is indexed by mode, and the lowest score
    // wins.
    const auto bias = listen_analysis::engineBias(4);
    const float depth = listen_analysis::automaticDepthDb(4, r.features.dynamicRangeDb);
    std::size_t best = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(r.candidates[i].mode, (int)i);
        EXPECT_EQ(r.candidates[i].targetGainReductionDb, depth);
        // Strictly less, so on equal scores the engine tried earlier stays, the same rule that the
        // analysis follows.
        if (listen_analysis::score(r.candidates[i], depth, bias[i])
            < listen_analysis::score(r.candidates[best], depth, bias[best]))
            best = i;
    }
    auto chosen = r.candidate;
    chosen.explanation = {};
    EXPECT_EQ(chosen, r.candidates[best]);
    EXPECT_TRUE(r.ready);
    EXPECT_EQ(r.message, u("推测人声或旋律主奏 / ") + modeShortName(r.candidate.mode) + measuredLines(r.candidate)
                             + u(readyLine));
}

TEST(ListenAnalysis, NothingAcceptedAtAnAutomaticDepthRetriesShallower)
{
    // The overloaded voice again: every trial is refused, which triggers a second pass over the
    // four engines.
    const auto r = analyse(vowel(1.5, 2.0), 0.0f, -1);
    EXPECT_EQ(r.features.classCode, 4);
    ASSERT_EQ(r.candidates.size(), 8u);
    const float depth = r.candidates[0].targetGainReductionDb;
    EXPECT_EQ(depth, listen_analysis::automaticDepthDb(4, r.features.dynamicRangeDb));
    for (std::size_t i = 0; i < 8; ++i)
    {
        // The first four records are the pass at the full depth, the next four the pass at 0.65 of
        // it, both in mode order. A depth of 4.2 dB would be retried at 2.73 dB.
        EXPECT_EQ(r.candidates[i].mode, (int)(i % 4));
        EXPECT_EQ(r.candidates[i].targetGainReductionDb, i < 4 ? depth : 0.65f * depth);
        EXPECT_FALSE(r.candidates[i].accepted);
    }
    EXPECT_FALSE(r.ready);
    // Neither depth appears, and the manual failure line does not either.
    EXPECT_EQ(r.message, u("推测人声或旋律主奏 / ") + modeShortName(r.candidate.mode) + measuredLines(r.candidate)
                             + u(notReadyLine));
}

TEST(ListenAnalysis, StartingSettingsFollowTheMaterial)
{
    // Percussive material: VCA ratio 4; a crest over 10 dB: 30 ms attack.
    const auto drums = analyse(drumHits(), 0.0f, -1, true);
    EXPECT_EQ(drums.features.classCode, 2);
    ASSERT_EQ(drums.candidates.size(), 4u);
    // Each candidate carries the settings of all four engines, whatever its own mode, so the same
    // values are expected in every one of them.
    for (const auto& c : drums.candidates)
    {
        EXPECT_EQ(c.vcaRatio, 4.0f);
        EXPECT_EQ(c.vcaAttack, 30.0f);
        EXPECT_EQ(c.voxGate, -80.0f);
        EXPECT_EQ(c.fetRatioIndex, 0);
        EXPECT_EQ(c.fetAttack, 3.0f);
        EXPECT_EQ(c.fetRelease, 4.5f);
        // Handed through from the caller's argument and not derived from the material; the last
        // case, which leaves it out, expects false.
        EXPECT_TRUE(c.voxSmooth);
        EXPECT_EQ(c.sourceLabel, u("推测打击乐"));
        EXPECT_EQ(c.vcaSidechainHp, 60.0f);
    }

    // A mix keeps the VCA's detector above 70 Hz.
    const auto mix = analyse(wideMix(), 4.0f, -1);
    ASSERT_EQ(mix.candidates.size(), 4u);
    // Index 1 is the VCA, since the trials are listed in mode order. The ratio of 2 in the next
    // line contrasts with the 4 that percussion gets.
    EXPECT_EQ(mix.candidates[1].vcaSidechainHp, 70.0f);
    EXPECT_EQ(mix.candidates[1].vcaRatio, 2.0f);

    // Mostly low material opens every detector down to 20 Hz; a fully manual
    // request ignores the class but not the measurements.
    const auto drone = analyse(mono(plus(sine(100.0, 0.4, lengthOf(1.5)), sine(3000.0, 0.05, lengthOf(1.5)))), 4.0f, 2);
    ASSERT_EQ(drone.candidates.size(), 1u);
    const auto& c = drone.candidates[0];
    EXPECT_EQ(c.fetSidechainHp, 20.0f);
    EXPECT_EQ(c.optoSidechainHp, 20.0f);
    EXPECT_EQ(c.vcaSidechainHp, 20.0f);
    // A steady source has a low crest and gets the shorter attack, against 30 ms for the drum
    // hits.
    EXPECT_EQ(c.vcaAttack, 10.0f);
    EXPECT_FALSE(c.voxSmooth);
}

TEST(ListenAnalysis, TheVcaReleaseIsAQuarterNoteWithinLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The release is 30000 / bpm milliseconds, held between 120 and 300. 120 bpm gives 250 and 200
    // bpm gives 150; 60 bpm would give 500 and is cut to 300, while 300 bpm would give 100 and is
    // raised to 120. An unusable tempo such as NaN expects 300.
    const std::pair<double, float> cases[] = {{120.0, 250.0f}, {150.0, 200.0f}, {200.0, 150.0f}, {60.0, 300.0f},
                                              {300.0, 120.0f}, {20.0, 300.0f},  {nan, 300.0f}};
    // One capture serves all rows and just its tempo changes, so a different release cannot come
    // from the audio.
    auto capture = vowel(1.2);
    for (const auto& [bpm, release] : cases)
    {
        capture.bpm = bpm;
        const auto r = analyse(capture, 4.0f, 1);
        ASSERT_EQ(r.candidates.size(), 1u);
        EXPECT_EQ(r.candidates[0].vcaRelease, release) << bpm;
    }
}

TEST(ListenAnalysis, ACancelledAnalysisReturnsWithoutAMessage)
{
    std::atomic<bool> cancel{true};
    const auto before = analyse(programme(1.5), 0.0f, -1, false, &cancel);
    EXPECT_EQ(before.message, "");
    expectNoTrial(before);
    // The features are measured even though the flag was set from the start: the cancel is
    // honoured before the first trial, not before the measurement.
    EXPECT_NE(before.features, ai::AcousticFeatures{});

    // Cancelled while it runs: the trial under way is dropped.
    std::atomic<bool> later{false};
    std::thread canceller([&] { later = true; });
    // Thirty seconds of audio make the tuning long. Wherever in the run the flag is noticed, the
    // outcome must be the same: not ready, no message and no explanation, so the caller has
    // nothing to show or apply.
    const auto during = analyse(vowel(30.0), 0.0f, -1, false, &later);
    canceller.join();
    EXPECT_EQ(during.message, "");
    EXPECT_FALSE(during.ready);
    EXPECT_EQ(during.candidate.explanation, "");
}

TEST(ListenAnalysis, TolerancesAndAcceptance)
{
    // Manual targets allow 12 %, limited to 0.25 to 0.75 dB: 2 dB would give 0.24 and is raised to
    // 0.25, 8 dB would give 0.96 and is cut to 0.75. An automatic depth allows a flat 1.2 dB.
    const std::tuple<float, bool, float> tolerances[] = {{2.0f, true, 0.25f},  {1.0f, true, 0.25f},
                                                         {4.0f, true, 0.48f},  {8.0f, true, 0.75f},
                                                         {24.0f, true, 0.75f}, {3.0f, false, 1.2f}};
    for (const auto& [target, manual, tolerance] : tolerances)
        EXPECT_FLOAT_EQ(listen_analysis::targetToleranceDb(target, manual), tolerance) << target;

    struct Case
    {
        float gr, maxGr;
        bool tuned, manual, accepted;
    };
    // Measured against a target of 2.0 dB. 2.25 and 1.75 are exact in binary, so the first two
    // rows really sit on the limit and show that it is inclusive.
    const Case cases[] = {
        {2.25f, 4.0f, true, true, true},   // exactly the tolerance over
        {1.75f, 4.0f, true, true, true},   // and under
        {2.26f, 4.0f, true, true, false},  // just beyond it
        {2.0f, 11.0f, true, true, true},   // largest reduction exactly 9 dB over
        {2.0f, 11.1f, true, true, false},  // 9.1 dB over
        {2.0f, 3.0f, false, true, false},  // the tuning refused it
        {3.2f, 3.5f, true, false, true},   // an automatic depth allows 1.2 dB
        {3.3f, 3.5f, true, false, false},
    };
    for (const auto& c : cases)
    {
        ai::ListenCandidate k;
        k.gainReductionDb = c.gr;
        k.maxGainReductionDb = c.maxGr;
        // Set as the tuning would leave it: a trial that the tuning refused cannot be accepted
        // here, however close its reduction is.
        k.accepted = c.tuned;
        EXPECT_EQ(listen_analysis::meetsTarget(k, 2.0f, c.manual), c.accepted) << c.gr << " " << c.maxGr;
    }
}

TEST(ListenAnalysis, ScoreSumsItsTerms)
{
    ai::ListenCandidate k;
    k.inputLevelDb = -20.0f;
    k.outputLevelDb = -20.5f;   // 2 * 0.5
    k.gainReductionDb = 3.0f;   // 0.7 * 1
    k.maxGainReductionDb = 9.0f; // 0.15 * (9 - 4 - 3)
    k.accepted = true;
    // Level error, bias, reduction error and excess add up to 2.45. The lower the score, the
    // better the trial.
    EXPECT_FLOAT_EQ(listen_analysis::score(k, 4.0f, 0.45f), 1.0f + 0.45f + 0.7f + 0.3f);
    k.accepted = false;
    // A refused trial costs 100 more, which puts it behind accepted ones with ordinary errors but
    // still lets refused trials be ranked among themselves.
    EXPECT_FLOAT_EQ(listen_analysis::score(k, 4.0f, 0.45f), 102.45f);
    // 5 - 4 - 3 is -2, and a negative excess counts as zero instead of lowering the score: 100 +
    // 1.0 + 0.7 remain.
    k.maxGainReductionDb = 5.0f; // within 3 dB of the target's excess: no term
    EXPECT_FLOAT_EQ(listen_analysis::score(k, 4.0f, 0.0f), 101.7f);
}

TEST(ListenAnalysis, AutomaticDepthAndBiasByClass)
{
    // For a voice the depth grows with the dynamic range, from 3.5 dB at 0 to 4.2 at 10. The same
    // slope would give 6.3 at 40, but 5.5 is expected, so there is an upper limit. Percussion
    // stops at 4.5.
    const std::tuple<int, float, float> depths[] = {
        {5, 30.0f, 1.8f},  {4, 0.0f, 3.5f},  {4, 10.0f, 4.2f}, {4, 40.0f, 5.5f}, {1, 0.0f, 3.0f},
        {2, 15.0f, 3.7f},  {2, 40.0f, 4.5f}, {6, 0.0f, 2.0f},  {8, 10.0f, 2.7f}, {0, 30.0f, 3.5f},
    };
    for (const auto& [classCode, range, depth] : depths)
        EXPECT_FLOAT_EQ(listen_analysis::automaticDepthDb(classCode, range), depth) << classCode << " " << range;

    using Row = std::array<float, 4>;
    // Each row is indexed by mode: leveler, VCA, FET, Opto. The bias is added to the score, so the
    // zero marks the preferred engine: the FET for percussion, the leveler for a voice, the VCA
    // for the others. Class 0 shares the row of class 6.
    const std::pair<int, Row> biases[] = {
        {1, {2.8f, 0.55f, 0.0f, 2.2f}}, {2, {2.8f, 0.55f, 0.0f, 2.2f}}, {4, {0.0f, 2.0f, 1.3f, 0.65f}},
        {8, {1.4f, 0.0f, 0.95f, 0.45f}}, {5, {2.0f, 0.0f, 2.5f, 1.6f}}, {6, {2.2f, 0.0f, 1.35f, 0.45f}},
        {0, {2.2f, 0.0f, 1.35f, 0.45f}},
    };
    for (const auto& [classCode, row] : biases)
        EXPECT_EQ(listen_analysis::engineBias(classCode), row) << classCode;
}

TEST(ListenAnalysis, NumbersHaveOneDecimalAndKeepTheirSign)
{
    // 3.96 shows rounding rather than cutting off, and -0.04 keeps its minus sign although the
    // digits shown are zero.
    const std::pair<float, const char*> cases[] = {{4.0f, "4.0"},   {-0.04f, "-0.0"}, {3.96f, "4.0"},
                                                   {12.34f, "12.3"}, {-1.26f, "-1.3"}, {0.0f, "0.0"}};
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(listen_analysis::formatTenths(value), juce::String(shown)) << value;
}

TEST(ListenAnalysis, ModeShortNames)
{
    // Numbers outside 0 to 3 fall through to the last name, so the function has an answer for any
    // int.
    const std::pair<int, const char*> cases[] = {{0, "LEV"}, {1, "VCA"}, {2, "FET"}, {3, "Opto"}, {7, "Opto"}, {-1, "Opto"}};
    for (const auto& [mode, name] : cases)
        EXPECT_EQ(modeShortName(mode), juce::String(name)) << mode;
}

TEST(ListenAnalysis, OtherSampleRatesAreAnalysedAtTheirOwnRate)
{
    for (double fs : {8000.0, 22050.0, 192000.0})
    {
        // The bursts are placed by time, so each rate gets the same music with a different number
        // of samples; tolerance and result must not depend on it.
        const auto r = analyse(programme(1.5, 2104, fs, -12.0), 4.0f, 1);
        ASSERT_EQ(r.candidates.size(), 1u) << fs;
        EXPECT_NEAR(r.candidate.gainReductionDb, 4.0f, 0.48f) << fs;
        EXPECT_TRUE(r.ready) << fs;
        EXPECT_EQ(r.features.sampleRate, fs);
    }

    // 1.5 s at 200 Hz is too short an excerpt to tune: shown, never ready.
    const auto r = analyse(programme(1.5, 2104, 200.0, -12.0), 4.0f, 1);
    EXPECT_FALSE(r.ready);
    EXPECT_TRUE(r.message.endsWith(u(manualNotReadyLine)));
}

namespace
{
// A tuning that meets every trial's target exactly and reports the level
// change that levelChange gives for the trial, so that the scores are known.
CandidateTuning meetingTheTarget(std::function<float(const ai::ListenCandidate&)> levelChange,
                                                  bool accepted)
{
    // Captures by copy, because the returned function is called after this one has ended.
    return [=](const ai::ListenCapture&, ai::ListenCandidate& c, const std::atomic<bool>*)
    {
        // With the input at 0 dB the level error equals the level change. Mean and largest
        // reduction both equal the target, so their two terms vanish and the score is twice the
        // change plus the bias, plus 100 if refused.
        c.inputLevelDb = 0.0f;
        c.outputLevelDb = levelChange(c);
        c.gainReductionDb = c.maxGainReductionDb = c.targetGainReductionDb;
        c.accepted = accepted;
    };
}
} // namespace

TEST(ListenAnalysis, EqualScoresKeepTheCandidateTriedFirst)
{
    // A voice: all four engines, biases 0, 2.0, 1.3 and 0.65. The FET meets
    // the level exactly, the Opto misses it by half its bias smaller: for 0.325
    // both score 1.3 and the FET, tried first, stays chosen.
    const auto capture = vowel();
    // The Opto scores 2 * 0.325 + 0.65 = 1.3 in the first case and 1.25 in the second, where it
    // beats the FET's 1.3. The leveler, 5 dB off, scores 10 and the VCA 2.0, so neither
    // interferes.
    for (const auto& [optoChange, chosen] : {std::pair{0.325f, 2}, std::pair{0.3f, 3}})
    {
        const auto tune = meetingTheTarget(
            [=](const ai::ListenCandidate& c) { return c.mode == 0 ? 5.0f : c.mode == 3 ? optoChange : 0.0f; }, true);
        const auto r = buildListenSuggestion(capture, false, nullptr, ai::ListenRequest{0.0f, -1}, tune);
        ASSERT_EQ(r.features.classCode, 4);
        ASSERT_EQ(r.candidates.size(), 4u);
        const auto bias = listen_analysis::engineBias(4);
        const float depth = r.candidates[0].targetGainReductionDb;
        const float fet = listen_analysis::score(r.candidates[2], depth, bias[2]);
        const float opto = listen_analysis::score(r.candidates[3], depth, bias[3]);
        // Confirms that the tie is a true one. Doubling is exact in binary floating point, so
        // 0.325 leads to the very same float as the FET's bias and not just to a near value.
        EXPECT_EQ(fet == opto, optoChange == 0.325f) << fet << " " << opto;
        EXPECT_EQ(r.candidate.mode, chosen) << optoChange;
        EXPECT_TRUE(r.ready);
    }
}

TEST(ListenAnalysis, TheRetryReplacesTheFirstChoiceOnlyWithALowerScore)
{
    // A fixed engine at an automatic depth, nothing accepted: one trial per
    // pass, each scoring 100 + twice its level change (NaN when unmeasured).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float first, retry;
        bool retryChosen;
    };
    // An equal retry does not displace the first choice, and a lower one does. A NaN score must
    // lose in both positions; a plain "less than" would keep a NaN that came first, since each
    // comparison with it is false.
    const Case cases[] = {{0.5f, 0.5f, false}, {0.5f, 0.4f, true}, {0.5f, nan, false}, {nan, 0.5f, true}};
    const auto capture = vowel();
    for (const auto& c : cases)
    {
        // Counts the calls of the tuning: the first is the trial at the full depth, the second the
        // retry. The function holds a reference to it, so the counter has to outlive the analysis.
        int trials = 0;
        const auto tune = meetingTheTarget([&](const ai::ListenCandidate&) { return trials++ == 0 ? c.first : c.retry; },
                                           false);
        const auto r = buildListenSuggestion(capture, false, nullptr, ai::ListenRequest{0.0f, 2}, tune);
        ASSERT_EQ(r.candidates.size(), 2u);
        const float depth = r.candidates[0].targetGainReductionDb;
        EXPECT_EQ(r.candidates[1].targetGainReductionDb, 0.65f * depth);
        auto chosen = r.candidate;
        chosen.explanation = {};
        // The chosen record is the one with a finite level in each row, which matters because a
        // NaN field would make even identical records compare unequal.
        EXPECT_EQ(chosen, r.candidates[c.retryChosen ? 1 : 0]) << c.first << " " << c.retry;
        EXPECT_FALSE(r.ready);
        EXPECT_TRUE(r.message.endsWith(u(notReadyLine)));
    }
}

TEST(ListenAnalysis, HostileCapturesEndInAMessageAndAFiniteSetting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both helpers take the capture by value and return the changed copy, so the same music serves
    // several cases.
    const auto scaled = [](ai::ListenCapture c, float gain)
    {
        for (auto* channel : {&c.mid, &c.side})
            for (auto& x : *channel)
                x *= gain;
        return c;
    };
    const auto atRate = [](ai::ListenCapture c, double fs)
    {
        c.sampleRate = fs;
        return c;
    };
    const auto music = programme(1.5, 2104, rate, -12.0);
    auto holes = music;
    // Every second mid sample is bad, alternating between NaN and infinity, while the side channel
    // stays finite.
    for (std::size_t i = 0; i < holes.mid.size(); i += 2)
        holes.mid[i] = (i / 2) % 2 == 0 ? nan : inf;
    auto nanBurst = music;
    std::fill(nanBurst.mid.begin() + 20000, nanBurst.mid.begin() + 30000, nan);

    struct Case
    {
        const char* name;
        ai::ListenCapture capture;
    };
    // The rates distort the length in seconds: at 1 Hz, 0.05 s of audio passes for 40 minutes, and
    // 511 samples at 256 Hz last nearly 2 s yet are one short for the tuning. The large gains
    // overflow a float when squared, and the smallest one pushes samples below the normal float
    // range.
    const Case cases[] = {
        {"negative rate", atRate(music, -48000.0)},
        {"NaN rate", atRate(music, (double)nan)},
        {"infinite rate", atRate(music, (double)inf)},
        {"tiny rate", atRate(music, 1e-300)},
        {"1 Hz", atRate(programme(0.05, 5), 1.0)},
        {"256 Hz, 511 samples", atRate(programme(511.0 / rate, 6), 256.0)},
        {"a gigahertz", atRate(music, 1e9)},
        {"1e30 over full scale", scaled(music, 1e30f)},
        {"largest floats", scaled(music, std::numeric_limits<float>::max())},
        {"subnormal level", scaled(music, 1e-38f)},
        {"every other sample not finite", holes},
        {"a NaN burst", nanBurst},
    };
    for (const auto& c : cases)
        for (const ai::ListenRequest request : {ai::ListenRequest{4.0f, 1}, ai::ListenRequest{0.0f, -1}})
        {
            const auto r = buildListenSuggestion(c.capture, false, nullptr, request);
            const auto& k = r.candidate;
            SCOPED_TRACE(juce::String(c.name) + " " + juce::String(request.engine));
            // Two outcomes are allowed: refused as insufficient with no trial, or a trial with a
            // proper closing line. Which one applies is left open, so that a threshold can move
            // without breaking this test.
            if (r.candidates.empty())
            {
                EXPECT_EQ(r.message, insufficientText);
                expectNoTrial(r);
                continue;
            }
            // The extra failure line belongs to manual targets, so the expected ending depends on
            // the request as well as on the result.
            const bool manual = request.targetDb > 0.0f;
            EXPECT_TRUE(r.message.endsWith(r.ready ? u(readyLine)
                                                   : manual ? u(notReadyLine) + u(manualNotReadyLine)
                                                            : u(notReadyLine)))
                << r.message;
            EXPECT_EQ(k.explanation, r.message);
            // Whatever the capture, the setting that may be applied is a real one.
            for (const float control :
                 {k.voxComp, k.voxGate, k.voxGain, k.voxMix, k.vcaThreshold, k.vcaRatio, k.vcaAttack, k.vcaRelease,
                  k.vcaMakeup, k.vcaSidechainHp, k.vcaMix, k.fetInput, k.fetAttack, k.fetRelease, k.fetOutput,
                  k.fetSidechainHp, k.fetMix, k.optoPeakReduction, k.optoGain, k.optoMix, k.optoSidechainHp})
                EXPECT_TRUE(std::isfinite(control));
            // Measurements may be non-finite after a failed trial, but a suggestion marked ready
            // must have real ones, as its message shows them.
            if (r.ready)
            {
                for (const float measured : {k.inputLevelDb, k.outputLevelDb, k.outputPeakDb, k.gainReductionDb})
                    EXPECT_TRUE(std::isfinite(measured));
            }
        }
}

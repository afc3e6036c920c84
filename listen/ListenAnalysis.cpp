/*
 * Turns a capture and a request into a suggested compressor setting with an explanatory message.
 * buildListenSuggestion checks the request, extracts the features, derives a target depth and a
 * list of engines, then lets the tuning callback fill in one candidate per engine. meetsTarget
 * decides whether a tuned candidate is acceptable and score ranks it, lower being better. An
 * automatic depth gets a second, shallower pass if the best candidate was not accepted; a manual
 * target is never lowered. The cancel flag is polled around each tuning run.
 */
#include "listen/ListenAnalysis.h"

#include "listen/CandidateTuning.h"
#include "listen/FeatureExtraction.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <vector>

namespace
{

// The texts hold non-ASCII characters, which juce::String's plain const char* constructor is not
// meant for.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// A null flag means the run cannot be cancelled.
bool isCancelled(const std::atomic<bool>* flag) noexcept
{
    return flag != nullptr && flag->load();
}

namespace text
{
const char* const invalidRequest = "目标压缩量需为 0.5～24 dB，或选择自动深度。";
const char* const insufficientAudio = "有效音频不足，请播放代表性段落后重新监听。";
const char* const manualTarget = "手动目标";
const char* const titleSuffix = " · 动态起点";
const char* const uncertainSource = "声源判定不明确，采用 VCA 通用起点。";
const char* const targetLine = "目标主体压缩 ";
const char* const fixedEngine = "（固定当前引擎）";
const char* const measuredLine = "实测主体压缩约 ";
const char* const maximumPart = " dB，最大约 ";
const char* const levelLine = "输出与输入电平差 ";
const char* const readyLine = "这是可微调的起点；可重新测算或撤销。";
const char* const notReadyLine = "当前片段未得到合理起点，尚未应用。请更换片段或调整目标压缩量。";
const char* const manualNotReadyLine = "当前引擎／素材未同时满足目标和电平要求。目标未降低，参数未应用。";
} // namespace text

constexpr float minimumTargetDb = 0.5f;
constexpr float maximumTargetDb = 24.0f;
constexpr float retryDepthFactor = 0.65f;
constexpr float excessReductionDb = 9.0f; // largest reduction allowed over the target

// Source classes of the features.
constexpr int lowPercussion = 1, percussion = 2, voiceOrLead = 4, mixOrBus = 5, sustainedTimbre = 6,
              choirOrSustainedMelody = 8;

// At most one flag is set. Class 6, and the 0 used for fully manual requests, set none and so get
// the general values everywhere.
struct SourceFlags
{
    bool percussive = false, voice = false, choir = false, mix = false;
};

SourceFlags flagsOf(int classCode) noexcept
{
    return {classCode == lowPercussion || classCode == percussion, classCode == voiceOrLead,
            classCode == choirOrSustainedMelody, classCode == mixOrBus};
}

// A trial's starting setting for engine e, shaped by what the capture showed.
ai::ListenCandidate startingSetting(int engine, float target, bool voxSmooth, const ai::AcousticFeatures& features,
                                    const SourceFlags& flags, bool fullyManual)
{
    ai::ListenCandidate c;
    c.mode = engine;
    c.voxSmooth = voxSmooth;
    c.voxGate = -80.0f; // gate off: the analysis levels what it hears
    c.fetRatioIndex = 0;
    c.fetAttack = 3.0f;
    c.fetRelease = 4.5f;

    // Material mostly below 250 Hz keeps its lows in the detectors.
    const bool lowHeavy = features.share60To250Percent + features.shareBelow60Percent > 60.0f;
    // Shares of 45 % and 20 % add up to 65 and select 20 Hz. For the VCA a mix is tested first, so
    // it gets 70 Hz even when it is low-heavy.
    c.fetSidechainHp = c.optoSidechainHp = lowHeavy ? 20.0f : 60.0f;
    c.vcaSidechainHp = flags.mix ? 70.0f : lowHeavy ? 20.0f : 60.0f;
    c.vcaRatio = flags.percussive ? 4.0f : 2.0f;
    c.vcaAttack = features.crestDb > 10.0f ? 30.0f : 10.0f;
    // A quarter note at the tempo; std::max(40, NaN) is 40, so a missing tempo stays bounded.
    c.vcaRelease = std::clamp((float)(30000.0 / std::max(40.0, features.bpm)), 120.0f, 300.0f);

    // The retry pass hands in its reduced depth here, so this can differ from the depth first
    // chosen.
    c.targetGainReductionDb = target;
    // A fully manual request skips classification, so there is no class label to show.
    c.sourceLabel = fullyManual ? utf8(text::manualTarget) : utf8(features.label.c_str());
    c.title = modeShortName(engine) + utf8(text::titleSuffix);
    return c;
}

} // namespace

// The numbering is shared with the request's engine field and the positions in engineBias.
juce::String modeShortName(int mode)
{
    switch (mode)
    {
        case 0: return "LEV";
        case 1: return "VCA";
        case 2: return "FET";
        default: return "Opto";
    }
}

namespace listen_analysis
{

// A target of exactly 0 asks for automatic depth, so 0.3 is rejected rather than treated as
// automatic. Engine -1 leaves the choice to the analysis.
bool isValidRequest(ai::ListenRequest request) noexcept
{
    const float t = request.targetDb;
    const bool targetValid = std::isfinite(t) && (t == 0.0f || (t >= minimumTargetDb && t <= maximumTargetDb));
    return targetValid && request.engine >= -1 && request.engine <= 3;
}

// Wider dynamics ask for more reduction, within limits per class. A voice with a 12 dB range gets
// 3 + 1.44 = 4.44 dB; with 30 dB the 6.6 is held at 5.5. A mix gets a fixed depth regardless of
// its range.
float automaticDepthDb(int classCode, float dynamicRangeDb) noexcept
{
    const float d = dynamicRangeDb;
    if (classCode == mixOrBus)
        return 1.8f;
    if (classCode == voiceOrLead)
        return std::clamp(3.0f + 0.12f * d, 3.5f, 5.5f);
    if (classCode == lowPercussion || classCode == percussion)
        return std::clamp(2.5f + 0.08f * d, 3.0f, 4.5f);
    return std::clamp(1.7f + 0.1f * d, 2.0f, 3.5f);
}

// Handicaps in score units, in mode order LEV, VCA, FET, Opto; 0 marks the preferred engine. A
// bias of 2 weighs as much as 1 dB of level mismatch, so a preferred engine can still lose on its
// measurements.
std::array<float, 4> engineBias(int classCode) noexcept
{
    const SourceFlags flags = flagsOf(classCode);
    if (flags.percussive)
        return {2.8f, 0.55f, 0.0f, 2.2f};
    if (flags.voice)
        return {0.0f, 2.0f, 1.3f, 0.65f};
    if (flags.choir)
        return {1.4f, 0.0f, 0.95f, 0.45f};
    if (flags.mix)
        return {2.0f, 0.0f, 2.5f, 1.6f};
    return {2.2f, 0.0f, 1.35f, 0.45f};
}

// A manual target allows 12 % within limits: 2 dB gives 0.25, 4 dB gives 0.48 and 10 dB gives
// 0.75.
float targetToleranceDb(float targetDb, bool manualTarget) noexcept
{
    return manualTarget ? std::clamp(0.12f * targetDb, 0.25f, 0.75f) : 1.2f;
}

// Reads the accepted flag left by the tuning run and can only narrow it: a candidate rejected
// there stays rejected. A NaN measurement fails the comparisons.
bool meetsTarget(const ai::ListenCandidate& c, float targetDb, bool manualTarget) noexcept
{
    return c.accepted && std::abs(c.gainReductionDb - targetDb) <= targetToleranceDb(targetDb, manualTarget)
           && c.maxGainReductionDb <= targetDb + excessReductionDb;
}

// For example, 0.5 dB of level mismatch, a bias of 0.55, 1 dB off the target and a maximum 6 dB
// above it give 1.0 + 0.55 + 0.7 + 0.45 = 2.7. The maximum costs nothing up to 3 dB over the
// target, and the 100 puts rejected candidates behind accepted ones with ordinary readings.
float score(const ai::ListenCandidate& c, float targetDb, float bias) noexcept
{
    float s = 2.0f * std::abs(c.outputLevelDb - c.inputLevelDb);
    s += bias;
    s += 0.7f * std::abs(c.gainReductionDb - targetDb);
    s += 0.15f * std::max(c.maxGainReductionDb - targetDb - 3.0f, 0.0f);
    s += c.accepted ? 0.0f : 100.0f;
    return s;
}

juce::String formatTenths(float value)
{
    // Independent of the host's locale: always a decimal point.
    char buffer[64];
    // The largest float needs 39 digits, a sign, the point and one decimal, so the buffer always
    // suffices. The text is not null-terminated, hence the explicit length below.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, (double)value, std::chars_format::fixed, 1).ptr;
    return juce::String(buffer, (size_t)(end - buffer));
}

} // namespace listen_analysis

ai::ListenResult buildListenSuggestion(const ai::ListenCapture& capture, bool voxSmooth,
                                       const std::atomic<bool>* cancelFlag, ai::ListenRequest request)
{
    return buildListenSuggestion(capture, voxSmooth, cancelFlag, request, ai::tuneCandidate);
}

// The tuning step is a parameter; it must fill in the candidate's measurements and its accepted
// flag.
ai::ListenResult buildListenSuggestion(const ai::ListenCapture& capture, bool voxSmooth,
                                       const std::atomic<bool>* cancelFlag, ai::ListenRequest request,
                                       const CandidateTuning& tune)
{
    using namespace listen_analysis;

    ai::ListenResult result;
    if (!isValidRequest(request))
    {
        result.message = utf8(text::invalidRequest);
        return result;
    }

    const bool manualTarget = request.targetDb > 0.0f;
    const bool fixedEngine = request.engine >= 0;
    const bool fullyManual = manualTarget && fixedEngine;
    result.features = ai::extractFeatures(capture, !fullyManual);
    const auto& features = result.features;

    // Class 0 means no classification took place, which is expected for a fully manual request and
    // so tested only for the others.
    if ((!fullyManual && features.classCode == 0) || !std::isfinite(features.peakDb) || features.peakDb <= -90.0f
        || features.durationSeconds < 1.0f || features.activeSeconds < 0.12f)
    {
        result.message = utf8(text::insufficientAudio);
        return result;
    }

    const int classCode = fullyManual ? 0 : features.classCode;
    const SourceFlags flags = flagsOf(classCode);
    // Without a clear source the engine comparison is dropped and the VCA alone is tried, also
    // when the target is manual.
    const bool uncertain = !fixedEngine && (classCode == choirOrSustainedMelody || classCode == sustainedTimbre);
    const auto bias = engineBias(classCode);
    const float depth = manualTarget ? request.targetDb : automaticDepthDb(classCode, features.dynamicRangeDb);

    std::vector<int> engines;
    if (fixedEngine)
        engines = {request.engine};
    else if (uncertain)
        engines = {1};
    else
        engines = {0, 1, 2, 3};

    // Kept across both passes, so a retry candidate replaces the first pass's winner only with a
    // lower score.
    float best = std::numeric_limits<float>::max();
    const auto runPass = [&](float target)
    {
        for (int engine : engines)
        {
            if (isCancelled(cancelFlag))
                return;
            auto candidate = startingSetting(engine, target, voxSmooth, features, flags, fullyManual);
            tune(capture, candidate, cancelFlag);
            // A cancelled tuning run may leave partial measurements, so its candidate is dropped
            // before it can be scored or stored.
            if (isCancelled(cancelFlag))
                return;
            // Must come before score, which reads the flag. The target is that of the current
            // pass, so a retry is judged against its reduced depth.
            candidate.accepted = meetsTarget(candidate, target, manualTarget);
            result.candidates.push_back(candidate);
            // Ties keep the earlier candidate; a NaN score never wins.
            if (const float s = score(candidate, target, bias[(std::size_t)engine]); s < best)
            {
                best = s;
                result.candidate = candidate;
            }
        }
    };

    runPass(depth);
    if (isCancelled(cancelFlag))
        return result;

    if (!result.candidate.accepted && !manualTarget)
    {
        // An automatic depth of 4 dB is tried again at 2.6 dB. The candidates of both passes
        // remain in the result.
        runPass(retryDepthFactor * depth);
        if (isCancelled(cancelFlag))
            return result;
    }

    // Stays false when neither pass produced an acceptable winner; the best attempt is still
    // reported with its measurements.
    result.ready = result.candidate.accepted;

    const auto& c = result.candidate;
    juce::String message = fullyManual ? modeShortName(c.mode) + " / " + utf8(text::manualTarget)
                                       : c.sourceLabel + " / " + modeShortName(c.mode);
    if (uncertain)
        message << "\n" << utf8(text::uncertainSource);
    if (manualTarget)
        message << "\n" << utf8(text::targetLine) << formatTenths(request.targetDb) << " dB";
    if (fixedEngine)
        message << utf8(text::fixedEngine);
    message << "\n" << utf8(text::measuredLine) << formatTenths(c.gainReductionDb) << utf8(text::maximumPart)
            << formatTenths(c.maxGainReductionDb) << " dB";
    message << "\n" << utf8(text::levelLine) << formatTenths(c.outputLevelDb - c.inputLevelDb) << " dB";
    message << "\n" << utf8(result.ready ? text::readyLine : text::notReadyLine);
    if (!result.ready && manualTarget)
        message << "\n" << utf8(text::manualNotReadyLine);

    // The candidate carries the same text, so it can be shown without the surrounding result.
    result.message = message;
    result.candidate.explanation = message;
    return result;
}

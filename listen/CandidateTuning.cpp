#include "listen/CandidateTuning.h"

#include "dsp/EngineSettings.h"
#include "listen/AcousticFeatureExtractor.h"
#include "listen/FeatureExtraction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace ai
{

namespace
{

// The two controls that the search moves in each mode, and the mix that
// decides whether the output search can be computed instead of simulated.
struct ModeControls
{
    float ListenCandidate::*main;
    bool mainIsThreshold;   // stored as -magnitude
    float maxMagnitude;     // the search runs over 0 .. maxMagnitude
    float ListenCandidate::*output;
    float neutralOutput;    // the output control's 0 dB point
    float outputMin, outputMax;
    float ListenCandidate::*mix;
};

constexpr ModeControls modeControls[] = {
    {&ListenCandidate::voxComp, true, 36.0f, &ListenCandidate::voxGain, 0.0f, -36.0f, 0.0f,
     &ListenCandidate::voxMix},
    {&ListenCandidate::vcaThreshold, true, 60.0f, &ListenCandidate::vcaMakeup, 0.0f, -24.0f, 24.0f,
     &ListenCandidate::vcaMix},
    {&ListenCandidate::fetInput, false, 48.0f, &ListenCandidate::fetOutput, 24.0f, 0.0f, 48.0f,
     &ListenCandidate::fetMix},
    {&ListenCandidate::optoPeakReduction, false, 100.0f, &ListenCandidate::optoGain, 40.0f, 0.0f, 100.0f,
     &ListenCandidate::optoMix},
};

bool isKnownMode(int mode) noexcept
{
    return mode >= 0 && mode < (int)std::size(modeControls);
}

bool isCancelled(const std::atomic<bool>* flag) noexcept
{
    return flag != nullptr && flag->load();
}

// Main-search steps: the bracket halves nine times, to about 0.1 of the VCA's range.
constexpr int mainSearchSteps = 9;
// Output search: simulated steps when a dry share is mixed in, else steps on the dial curve.
constexpr int simulatedOutputSteps = 12;
constexpr int analyticOutputSteps = 24;

constexpr float levelTargetOffsetDb = 0.2f;
constexpr float outputPeakCeilingDb = -0.1f;
constexpr float levelMatchToleranceDb = 0.35f;
constexpr float nearCeilingDb = -0.5f;
constexpr float acceptedLevelChangeDb = 1.2f;
constexpr float fullyWetPercent = 99.999f;

// Frames whose RMS is within 40 dB of the excerpt's peak are active.
constexpr double activeFrameShareOfPeakPower = 1e-4;
constexpr int minimumExcerptSamples = 512;

// Runs engine over the excerpt in blocks, the output `lookAhead` samples late.
// processBlock(view) compresses one block in place; reading() is the gain
// reduction after it.
template <typename ProcessBlock, typename Reading>
SimulationResult runOver(const SimulationContext& c, int lookAhead, ProcessBlock&& processBlock,
                         Reading&& reading)
{
    const SimulationResult nothing;
    const int n = c.sampleCount;
    const std::int64_t total = (std::int64_t)n + lookAhead;
    juce::AudioBuffer<float> work(2, c.blockSize);
    const float* inLeft = c.excerpt.getReadPointer(0);
    const float* inRight = c.excerpt.getReadPointer(1);

    double outputEnergy = 0.0, weightedReduction = 0.0, inputEnergy = 0.0;
    float peak = 0.0f, maxReduction = 0.0f;
    for (std::int64_t pos = 0; pos < total; pos += c.blockSize)
    {
        if (isCancelled(c.cancelFlag))
            return nothing;

        const int len = (int)std::min<std::int64_t>(total - pos, c.blockSize);
        const int fromExcerpt = (int)std::clamp<std::int64_t>(n - pos, 0, len);
        work.clear();
        if (fromExcerpt > 0)
        {
            work.copyFrom(0, 0, inLeft + pos, fromExcerpt);
            work.copyFrom(1, 0, inRight + pos, fromExcerpt);
        }
        juce::AudioBuffer<float> view(work.getArrayOfWritePointers(), 2, len);
        processBlock(view);

        const float g = reading();
        maxReduction = std::max(maxReduction, g);
        const float* outLeft = view.getReadPointer(0);
        const float* outRight = view.getReadPointer(1);

        double blockInputEnergy = 0.0;
        for (int j = 0; j < len; ++j)
        {
            peak = std::max({peak, std::abs(outLeft[j]), std::abs(outRight[j])});
            const std::int64_t s = pos + j - lookAhead;
            if (s < 0 || s >= n || !c.activeFrames[(std::size_t)(s / c.frameLength)])
                continue;
            outputEnergy += (double)outLeft[j] * outLeft[j] + (double)outRight[j] * outRight[j];
            blockInputEnergy += (double)inLeft[s] * inLeft[s] + (double)inRight[s] * inRight[s];
        }
        weightedReduction += g * blockInputEnergy;
        inputEnergy += blockInputEnergy;
    }

    SimulationResult result;
    result.outputLevelDb = toDecibels((float)std::sqrt(outputEnergy / (double)c.activeSampleCount));
    result.outputPeakDb = toDecibels(peak);
    result.gainReductionDb = (float)(weightedReduction / std::max(1e-30, inputEnergy));
    result.maxGainReductionDb = maxReduction;
    return result;
}

// Prepares a fresh engine at the context's rate and block size.
template <typename Engine> void prepareEngine(Engine& engine, const SimulationContext& c)
{
    auto spec = c.spec;
    if (!(spec.sampleRate > 0.0))
        spec.sampleRate = 48000.0;
    engine.prepare(spec);
}

// A candidate's settings, with the output control under search, into a
// private engine's fields: by exchange for the engines, as the fields are
// atomics that any thread may read, by plain stores for the leveler. What a
// candidate lacks (trims, links, the FET headroom) stays at the fresh engine's
// own values.
void load(dsp_engines::VcaEngine& e, const ListenCandidate& k, float makeupDb)
{
    auto s = toVcaSettings(k);
    s.makeupDb = makeupDb;
    loadSettings(e, s, dsp_engines::FieldWrite::exchange);
}

void load(dsp_engines::FetEngine& e, const ListenCandidate& k, float outputDial)
{
    auto s = toFetSettings(k);
    s.outputDial = outputDial;
    loadSettings(e, s, dsp_engines::FieldWrite::exchange);
}

void load(dsp_engines::OptoEngine& e, const ListenCandidate& k, float gainDial)
{
    auto s = toOptoSettings(k);
    s.gainDial = gainDial;
    loadSettings(e, s, dsp_engines::FieldWrite::exchange);
}

void load(VoxLeveler& e, const ListenCandidate& k, float gainDb)
{
    auto s = toVoxSettings(k);
    s.gainDb = gainDb;
    loadSettings(e, s);
}

template <typename Engine> SimulationResult simulateEngine(const SimulationContext& c, float outputControl)
{
    Engine engine;
    prepareEngine(engine, c);
    load(engine, c.candidate, outputControl);
    engine.reset();
    return runOver(
        c, 0, [&](juce::AudioBuffer<float>& view) { engine.process(view); },
        [&] { return engine.getGainReductionDb(); });
}

SimulationResult simulateLeveler(const SimulationContext& c, float outputControl)
{
    auto leveler = std::make_unique<VoxLeveler>();
    prepareEngine(*leveler, c);
    load(*leveler, c.candidate, outputControl);
    leveler->reset();
    // The smooth path is one look-ahead window late; the run goes on that much
    // longer so that the whole excerpt comes out.
    const int lookAhead = c.candidate.voxSmooth ? lookAheadWindowSamples(c.sampleRate) : 0;
    return runOver(
        c, lookAhead, [&](juce::AudioBuffer<float>& view) { leveler->process(view, false); },
        [&] { return leveler->levelerReductionDb.load(); });
}

} // namespace

float outputControlToDb(int mode, float value) noexcept
{
    switch (mode)
    {
        case 2:
            return dsp_engines::fetOutputDialToDb(value);
        case 3:
            return (float)dsp_engines::optoGainToDb(value);
        default:
            return value;
    }
}

void setMainControl(ListenCandidate& candidate, float magnitude) noexcept
{
    if (!isKnownMode(candidate.mode))
        return;
    const auto& controls = modeControls[candidate.mode];
    const float v = std::round(10.0f * magnitude) / 10.0f;
    candidate.*controls.main = controls.mainIsThreshold ? -v : v;
}

SimulationResult simulateCandidate(const SimulationContext& context, float outputControl)
{
    // The engines run as the engine bank runs them: subnormals flushed.
    const juce::ScopedNoDenormals noDenormals;
    switch (context.candidate.mode)
    {
        case 0:
            return simulateLeveler(context, outputControl);
        case 1:
            return simulateEngine<dsp_engines::VcaEngine>(context, outputControl);
        case 2:
            return simulateEngine<dsp_engines::FetEngine>(context, outputControl);
        case 3:
            return simulateEngine<dsp_engines::OptoEngine>(context, outputControl);
        default:
            return {};
    }
}

void tuneCandidate(const ListenCapture& capture, ListenCandidate& candidate, const std::atomic<bool>* cancelFlag)
{
    candidate.peakLimited = false;
    candidate.levelMatched = false;
    candidate.accepted = false;

    const std::size_t length = std::min(capture.mid.size(), capture.side.size());
    const double fs = capture.sampleRate;
    if (length < (std::size_t)minimumExcerptSamples || length > (std::size_t)std::numeric_limits<int>::max() / 2
        || !(std::isfinite(fs) && fs > 0.0) || !isKnownMode(candidate.mode) || isCancelled(cancelFlag))
        return;
    const int n = (int)length;
    const auto& controls = modeControls[candidate.mode];

    // The excerpt as left and right; a non-finite sample counts as silence.
    juce::AudioBuffer<float> excerpt(2, n);
    float peak = 0.0f;
    {
        float* left = excerpt.getWritePointer(0);
        float* right = excerpt.getWritePointer(1);
        for (int i = 0; i < n; ++i)
        {
            const float m = std::isfinite(capture.mid[(std::size_t)i]) ? capture.mid[(std::size_t)i] : 0.0f;
            const float s = std::isfinite(capture.side[(std::size_t)i]) ? capture.side[(std::size_t)i] : 0.0f;
            left[i] = m + s;
            right[i] = m - s;
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        }
    }
    if (peak < 1e-6f)
        return;

    // Active frames.
    const int frame = (int)std::min<std::int64_t>(samplesIn(0.02, fs), n);
    const int frameCount = (n + frame - 1) / frame;
    std::vector<bool> activeFrames((std::size_t)frameCount, false);
    double activeEnergy = 0.0;
    std::int64_t activeSamples = 0;
    const double activeFloor = activeFrameShareOfPeakPower * (double)peak * (double)peak;
    for (int k = 0; k < frameCount; ++k)
    {
        const int start = k * frame;
        const int l = std::min(frame, n - start);
        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = excerpt.getReadPointer(ch, start);
            for (int i = 0; i < l; ++i)
                energy += (double)x[i] * x[i];
        }
        if (energy / (2.0 * l) >= activeFloor)
        {
            activeFrames[(std::size_t)k] = true;
            activeEnergy += energy;
            activeSamples += 2 * (std::int64_t)l;
        }
    }
    if (activeSamples == 0)
        return;

    candidate.inputLevelDb = toDecibels((float)std::sqrt(activeEnergy / (double)activeSamples));
    const float levelTarget = candidate.inputLevelDb + levelTargetOffsetDb;

    // Blocks of about 2 ms; never longer than the whole run.
    const int lookAheadBound = lookAheadWindowSamples(fs);
    const int block = (int)std::clamp<std::int64_t>(std::max<std::int64_t>(16, samplesIn(0.002, fs)), 16,
                                                    std::max<std::int64_t>(16, (std::int64_t)n + lookAheadBound));
    const juce::dsp::ProcessSpec spec{fs, (juce::uint32)block, 2};
    const SimulationContext context{candidate, spec,  block, fs,           n, cancelFlag, excerpt,
                                    activeFrames, frame, activeSamples};
    const float neutral = controls.neutralOutput;

    // Main control: bisect the magnitude towards the target gain reduction.
    // The best step's run is the run at the neutral output that follows: the
    // same fresh engine, settings and excerpt give the same result.
    const float target = candidate.targetGainReductionDb;
    std::optional<SimulationResult> bestRun;
    if (target > 0.0f)
    {
        float lo = 0.0f, hi = controls.maxMagnitude, best = 0.0f, bestError = 1000.0f;
        for (int step = 0; step < mainSearchSteps; ++step)
        {
            if (isCancelled(cancelFlag))
                return;
            const float mid = (lo + hi) / 2.0f;
            setMainControl(candidate, mid);
            const auto r = simulateCandidate(context, neutral);
            const float error = std::abs(r.gainReductionDb - target);
            if (error < bestError)
            {
                best = mid;
                bestError = error;
                bestRun = r;
            }
            if (target > r.gainReductionDb)
                lo = mid;
            else
                hi = mid;
        }
        setMainControl(candidate, best);
    }

    if (isCancelled(cancelFlag))
        return;

    // Output control: as loud as the level target and the peak ceiling allow.
    const auto atNeutral = bestRun ? *bestRun : simulateCandidate(context, neutral);
    float lo = controls.outputMin, hi = controls.outputMax;
    if (candidate.*controls.mix >= fullyWetPercent)
    {
        // Fully wet, the output control is a pure gain: no further runs needed.
        const float headroom =
            std::min(outputPeakCeilingDb - atNeutral.outputPeakDb, levelTarget - atNeutral.outputLevelDb);
        const float neutralDb = outputControlToDb(candidate.mode, neutral);
        for (int step = 0; step < analyticOutputSteps; ++step)
        {
            const float mid = (lo + hi) / 2.0f;
            if (outputControlToDb(candidate.mode, mid) - neutralDb <= headroom)
                lo = mid;
            else
                hi = mid;
        }
    }
    else
    {
        for (int step = 0; step < simulatedOutputSteps && !isCancelled(cancelFlag); ++step)
        {
            const float mid = (lo + hi) / 2.0f;
            const auto r = simulateCandidate(context, mid);
            if (r.outputLevelDb <= levelTarget && r.outputPeakDb <= outputPeakCeilingDb)
                lo = mid;
            else
                hi = mid;
        }
    }

    const float output = std::floor(10.0f * lo) / 10.0f;
    candidate.*controls.output = output;
    candidate.levelTargetDb = levelTarget;

    const auto r = simulateCandidate(context, output);
    candidate.outputPeakDb = r.outputPeakDb;
    candidate.outputLevelDb = r.outputLevelDb;
    if (std::abs(r.outputLevelDb - levelTarget) <= levelMatchToleranceDb && r.outputPeakDb <= 0.0f)
    {
        candidate.levelMatched = true;
        candidate.peakLimited = false;
    }
    else
    {
        candidate.levelMatched = false;
        candidate.peakLimited = r.outputPeakDb > nearCeilingDb;
    }
    candidate.gainReductionDb = r.gainReductionDb;
    candidate.maxGainReductionDb = r.maxGainReductionDb;
    candidate.accepted = !isCancelled(cancelFlag) && std::isfinite(r.outputLevelDb)
                         && std::isfinite(r.outputPeakDb) && r.outputPeakDb <= 0.0f
                         && std::abs(r.outputLevelDb - candidate.inputLevelDb) <= acceptedLevelChangeDb;
}

} // namespace ai

#include "listen/ListenAnalysis.h"

#include "BenchSignal.h"

#include <cmath>

namespace
{
using namespace bench;

constexpr double captureSeconds = 5.0;

// Five seconds of the shared bursts as a stereo capture at 48 kHz, as the
// editor hands one to the analysis.
const ai::ListenCapture& burstCapture()
{
    static const ai::ListenCapture capture = []
    {
        const auto& signal = bursts();
        const auto n = (std::size_t)(captureSeconds * benchRate);
        ai::ListenCapture c;
        c.mid.resize(n);
        c.side.resize(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            const std::size_t k = i % signal.left.size();
            c.mid[i] = 0.5f * (signal.left[k] + signal.right[k]);
            c.side[i] = 0.5f * (signal.left[k] - signal.right[k]);
        }
        c.sampleRate = benchRate;
        return c;
    }();
    return capture;
}

// A sung vowel ten times over full scale: a voice class, so that an automatic
// request tries all four engines, and too loud for any of them to be accepted,
// so that it retries each at the shallower depth.
const ai::ListenCapture& overloadedVoice()
{
    static const ai::ListenCapture capture = []
    {
        const auto n = (std::size_t)(captureSeconds * benchRate);
        ai::ListenCapture c;
        c.mid.assign(n, 0.0f);
        c.side.assign(n, 0.0f);
        for (int k = 1; k <= 20; ++k)
        {
            const double amplitude = 2.0 / std::pow((double)k, 0.8);
            double phase = 0.0;
            for (std::size_t i = 0; i < n; ++i)
            {
                const double t = (double)i / benchRate;
                phase += 2.0 * M_PI * k * (300.0 + 3.0 * std::sin(2.0 * M_PI * 5.0 * t)) / benchRate;
                c.mid[i] += (float)(amplitude * std::sin(phase));
                c.side[i] += (float)(0.1 * amplitude * std::sin(1.01 * phase));
            }
        }
        c.sampleRate = benchRate;
        return c;
    }();
    return capture;
}

// The editor's request: the current mode at a manual target, one trial.
void editorRequest(benchmark::State& state, int mode, bool voxSmooth = false)
{
    const auto& capture = burstCapture();
    for (auto _ : state)
    {
        auto result = buildListenSuggestion(capture, voxSmooth, nullptr, ai::ListenRequest{4.0f, mode});
        if (result.candidates.size() != 1)
            state.SkipWithError("expected one trial");
        benchmark::DoNotOptimize(result);
    }
}

// The leveler's smooth path runs its look-ahead window longer: the slower of the two.
void automaticWorstCase(benchmark::State& state)
{
    const auto& capture = overloadedVoice();
    for (auto _ : state)
    {
        auto result = buildListenSuggestion(capture, true, nullptr, ai::ListenRequest{0.0f, -1});
        if (result.candidates.size() != 8)
            state.SkipWithError("expected two passes over four engines");
        benchmark::DoNotOptimize(result);
    }
}
} // namespace

static void BM_ListenTrialVox(benchmark::State& state)
{
    editorRequest(state, 0);
}
static void BM_ListenTrialVoxSmooth(benchmark::State& state)
{
    editorRequest(state, 0, true);
}
static void BM_ListenTrialVca(benchmark::State& state)
{
    editorRequest(state, 1);
}
static void BM_ListenTrialFet(benchmark::State& state)
{
    editorRequest(state, 2);
}
static void BM_ListenTrialOpto(benchmark::State& state)
{
    editorRequest(state, 3);
}
static void BM_ListenAutomaticWorstCase(benchmark::State& state)
{
    automaticWorstCase(state);
}

// Targets: one trial within 0.25 s, the automatic worst case within 2 s.
BENCHMARK(BM_ListenTrialVox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListenTrialVoxSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListenTrialVca)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListenTrialFet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListenTrialOpto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListenAutomaticWorstCase)->Unit(benchmark::kMillisecond)->UseRealTime();

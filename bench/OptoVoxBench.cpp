/*
 * Times the opto engine and the vox leveler on their own, without the processor around them. Each
 * benchmark hands its settings to runOpto or runVox, which sets up a new engine and lets runSlices
 * feed it the shared bursts. Each is registered twice: once with an iteration count that Google
 * Benchmark picks, once with the fixed count.
 */
#include "dsp/OptoEngine.h"
#include "dsp/VoxLeveler.h"

#include "BenchSignal.h"

namespace
{
using namespace bench;

void runOpto(benchmark::State& state, float peakReduction, bool limit, float linkPercent)
{
    dsp_engines::OptoEngine engine;
    engine.peakReductionDial = peakReduction;
    engine.limitMode = limit;
    engine.stereoLinkPercent = linkPercent;
    // The engine is built anew on each call, so no envelope state carries over when Google
    // Benchmark repeats the function to settle its iteration count.
    engine.prepare({benchRate, (juce::uint32)sliceSamples, 2});
    runSlices(state,
              [&](juce::AudioBuffer<float>& view)
              {
                  engine.process(view);
                  // Reading the reduction after each slice gives the result a visible use, so the
                  // optimiser cannot drop the work behind it.
                  benchmark::DoNotOptimize(engine.getGainReductionDb());
              });
}

void runVox(benchmark::State& state, bool smooth)
{
    VoxLeveler leveler;
    leveler.gateThresholdDb = -50.0f;
    leveler.compDb = -12.0f;
    leveler.gainDb = -3.0f;
    leveler.smoothEnabled = smooth;
    leveler.prepare({benchRate, (juce::uint32)sliceSamples, 2});
    runSlices(state,
              [&](juce::AudioBuffer<float>& view)
              {
                  leveler.process(view, false);
                  benchmark::DoNotOptimize(leveler.totalReductionDb.load(std::memory_order_relaxed));
              });
}
} // namespace

// Default controls: peak reduction 50, compress, fully linked.
static void BM_OptoEngine(benchmark::State& state)
{
    runOpto(state, 50.0f, false, 100.0f);
}
BENCHMARK(BM_OptoEngine);
// Fixed run: 5 x 188 = 940 slices, or 940 x 512 = 481,280 frames.
BENCHMARK(BM_OptoEngine)->Iterations(countedIterations);

static void BM_OptoEngineLimit(benchmark::State& state)
{
    runOpto(state, 70.0f, true, 100.0f);
}
BENCHMARK(BM_OptoEngineLimit);
BENCHMARK(BM_OptoEngineLimit)->Iterations(countedIterations);

// Partly linked: each channel runs its own envelopes.
static void BM_OptoEngineHalfLink(benchmark::State& state)
{
    runOpto(state, 50.0f, false, 50.0f);
}
BENCHMARK(BM_OptoEngineHalfLink);
BENCHMARK(BM_OptoEngineHalfLink)->Iterations(countedIterations);

static void BM_VoxLeveler(benchmark::State& state)
{
    runVox(state, false);
}
BENCHMARK(BM_VoxLeveler);
BENCHMARK(BM_VoxLeveler)->Iterations(countedIterations);

static void BM_VoxLevelerSmooth(benchmark::State& state)
{
    runVox(state, true);
}
BENCHMARK(BM_VoxLevelerSmooth);
BENCHMARK(BM_VoxLevelerSmooth)->Iterations(countedIterations);

/*
 * Times the VCA and FET engines through their common CompressorEngine interface. Each benchmark
 * sets the fields of a local engine and passes it to runEngine, which prepares it and runs the
 * shared bursts through it. Fields that a benchmark does not set keep the engine's own defaults.
 */
#include "dsp/FetEngine.h"
#include "dsp/VcaEngine.h"

#include "BenchSignal.h"

namespace
{
using namespace bench;

// Instruction counts, for example:
//   valgrind --tool=callgrind --toggle-collect='dsp_engines::VcaEngine::process(*)'
//       kelto_bench --benchmark_filter='^BM_VcaEngine/iterations'
void runEngine(benchmark::State& state, dsp_engines::CompressorEngine& engine)
{
    engine.prepare({benchRate, (juce::uint32)sliceSamples, 2});
    // Set before runSlices so that it covers the whole loop on this thread: decaying envelopes and
    // filter tails can reach denormal values, whose slow arithmetic would distort the time per
    // frame.
    const juce::ScopedNoDenormals noDenormals;
    runSlices(state,
              [&](juce::AudioBuffer<float>& view)
              {
                  engine.process(view);
                  benchmark::DoNotOptimize(engine.getGainReductionDb());
              });
}
} // namespace

static void BM_VcaEngine(benchmark::State& state)
{
    dsp_engines::VcaEngine engine;
    engine.thresholdDb = -24.0f;
    engine.ratio = 4.0f;
    engine.attackMs = 5.0f;
    engine.releaseMs = 120.0f;
    runEngine(state, engine);
}
BENCHMARK(BM_VcaEngine);
BENCHMARK(BM_VcaEngine)->Iterations(countedIterations);

static void BM_VcaEngineAutoRelease(benchmark::State& state)
{
    dsp_engines::VcaEngine engine;
    engine.thresholdDb = -24.0f;
    // Ratio and attack are left at their defaults here, so the difference from BM_VcaEngine is the
    // release alone only if those defaults equal its 4.0 and 5.0.
    engine.releaseMs = 2000.0f;
    runEngine(state, engine);
}
BENCHMARK(BM_VcaEngineAutoRelease);
BENCHMARK(BM_VcaEngineAutoRelease)->Iterations(countedIterations);

static void BM_FetEngine(benchmark::State& state)
{
    dsp_engines::FetEngine engine;
    engine.inputDial = 30.0f;
    engine.ratioIndex = 0;
    runEngine(state, engine);
}
BENCHMARK(BM_FetEngine);
BENCHMARK(BM_FetEngine)->Iterations(countedIterations);

static void BM_FetEngineAll(benchmark::State& state)
{
    dsp_engines::FetEngine engine;
    engine.inputDial = 30.0f;
    engine.ratioIndex = 4;
    engine.attackDial = 7.0f;
    engine.releaseDial = 7.0f;
    runEngine(state, engine);
}
BENCHMARK(BM_FetEngineAll);
BENCHMARK(BM_FetEngineAll)->Iterations(countedIterations);

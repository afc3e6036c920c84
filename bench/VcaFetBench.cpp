#include "dsp/FetEngine.h"
#include "dsp/VcaEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int sliceSamples = 512;
constexpr int signalSlices = 96; // about one second, a whole number of slices
// Fixed-length runs (ten passes over the signal) for instruction counts:
//   valgrind --tool=callgrind --toggle-collect='dsp_engines::VcaEngine::process(*)'
//       kelto_bench --benchmark_filter='^BM_VcaEngine/iterations'
// then instructions per frame = collected Ir / (960 x 512).
constexpr int countedIterations = 10 * signalSlices;

// About a second of stereo material that keeps a compressor busy: 60 ms bursts of
// two partials and a little noise, stepping through levels between
// -40 and -3 dBFS.
struct BurstSignal
{
    std::vector<float> left, right;

    BurstSignal()
    {
        const int n = signalSlices * sliceSamples;
        left.resize((size_t)n);
        right.resize((size_t)n);
        const float levelsDb[] = {-3.0f, -40.0f, -12.0f, -30.0f, -6.0f, -24.0f, -18.0f, -36.0f};
        const int burst = static_cast<int>(0.06 * benchRate);
        juce::Random random(1234);
        for (int i = 0; i < n; ++i)
        {
            const float amp = std::pow(10.0f, levelsDb[(i / burst) % 8] / 20.0f);
            const double t = i / benchRate;
            const double a = std::sin(2.0 * M_PI * 110.0 * t), b = std::sin(2.0 * M_PI * 1375.0 * t);
            const float noise = 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            left[(size_t)i] = amp * (float)(0.6 * a + 0.3 * b + noise);
            right[(size_t)i] = amp * (float)(0.5 * a + 0.4 * b - noise);
        }
    }
};

const BurstSignal& burstSignal()
{
    static const BurstSignal signal;
    return signal;
}

// Runs the engine over the burst signal in 512-sample slices, as the bank does.
void runEngine(benchmark::State& state, dsp_engines::CompressorEngine& engine)
{
    const auto& signal = burstSignal();
    const int total = (int)signal.left.size();
    juce::AudioBuffer<float> work(2, sliceSamples);
    engine.prepare({benchRate, (juce::uint32)sliceSamples, 2});
    const juce::ScopedNoDenormals noDenormals;

    int position = 0;
    for (auto _ : state)
    {
        const int count = sliceSamples;
        work.copyFrom(0, 0, signal.left.data() + position, count);
        work.copyFrom(1, 0, signal.right.data() + position, count);
        juce::AudioBuffer<float> view(work.getArrayOfWritePointers(), 2, count);
        engine.process(view);
        benchmark::DoNotOptimize(engine.getGainReductionDb());
        benchmark::ClobberMemory();
        position = (position + count) % total;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * sliceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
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

#include "core/KeltoCompAudioProcessor.h"

#include "BenchSignal.h"

#include <chrono>

namespace
{
using namespace bench;

void setBenchSettings(KeltoCompAudioProcessor& processor, int mode, bool smooth)
{
    auto set = [&](Param::Index index, float value)
    {
        auto* parameter = processor.apvts.getParameter(describe(index).id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    set(Param::mode, (float)mode);
    set(Param::voxSmooth, smooth ? 1.0f : 0.0f);
    set(Param::voxComp, -12.0f);
    set(Param::vcaThreshold, -24.0f);
    set(Param::vcaRatio, 4.0f);
    set(Param::fetInput, 30.0f);
    set(Param::optoPeakReduction, 60.0f);

    processor.setRateAndBufferSizeDetails(benchRate, sliceSamples);
    processor.prepareToPlay(benchRate, sliceSamples);
}

// The whole per-block path (parameters into the bank, capture push, meters,
// engine) in 512-sample host blocks; the real-time factor is seconds of audio
// processed per second of CPU time. Instruction counts, for example:
//   valgrind --tool=callgrind --toggle-collect='KeltoCompAudioProcessor::processBlock(*)'
//       kelto_bench --benchmark_filter='^BM_ProcessorVca/iterations'
void runProcessor(benchmark::State& state, int mode, bool smooth)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    KeltoCompAudioProcessor processor;
    setBenchSettings(processor, mode, smooth);
    juce::MidiBuffer midi;

    runSlices(state, [&](juce::AudioBuffer<float>& view) { processor.processBlock(view, midi); });

    state.counters["realtime_factor"] = benchmark::Counter(
        (double)state.iterations() * sliceSamples / benchRate, benchmark::Counter::kIsRate);
}

// What the processor and the bank add around the engine, in nanoseconds per
// frame: two processors with the same settings take the same slices, one
// through processBlock, the other's engine called directly (after one block
// through processBlock has loaded its settings). The two are timed slice by
// slice in turn, so that the load of the machine weighs on both alike.
void BM_Overhead(benchmark::State& state, int mode, bool smooth)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    KeltoCompAudioProcessor whole, engineOnly;
    setBenchSettings(whole, mode, smooth);
    setBenchSettings(engineOnly, mode, smooth);
    juce::MidiBuffer midi;
    auto& bank = engineOnly.engineBank;
    {
        juce::AudioBuffer<float> first(2, sliceSamples);
        first.clear();
        engineOnly.processBlock(first, midi);
        whole.processBlock(first, midi);
    }
    dsp_engines::CompressorEngine* engines[] = {nullptr, &bank.vcaEngine, &bank.fetEngine, &bank.optoEngine};
    auto* engine = engines[mode];

    const auto& signal = bursts();
    const int total = (int)signal.left.size();
    juce::AudioBuffer<float> a(2, sliceSamples), b(2, sliceSamples);
    int position = 0;
    using clock = std::chrono::steady_clock;
    clock::duration wholeTime{}, engineTime{};
    bool secondTurn = false;
    for (auto _ : state)
    {
        for (auto* buffer : {&a, &b})
        {
            buffer->copyFrom(0, 0, signal.left.data() + position, sliceSamples);
            buffer->copyFrom(1, 0, signal.right.data() + position, sliceSamples);
        }
        auto runWhole = [&]
        {
            const auto start = clock::now();
            whole.processBlock(a, midi);
            benchmark::ClobberMemory();
            wholeTime += clock::now() - start;
        };
        auto runEngine = [&]
        {
            const auto start = clock::now();
            {
                const juce::ScopedNoDenormals noDenormals;
                if (engine != nullptr)
                    engine->process(b);
                else
                    bank.voxLeveler.process(b, false);
            }
            benchmark::ClobberMemory();
            engineTime += clock::now() - start;
        };
        // The second run of the same slice finds the branch predictors trained
        // on it: take turns at going second.
        if (secondTurn)
        {
            runEngine();
            runWhole();
        }
        else
        {
            runWhole();
            runEngine();
        }
        secondTurn = !secondTurn;
        position = (position + sliceSamples) % total;
    }
    const double frames = (double)state.iterations() * sliceSamples;
    const auto ns = [frames](clock::duration d)
    {
        return std::chrono::duration<double, std::nano>(d).count() / frames;
    };
    state.counters["whole_ns_per_frame"] = ns(wholeTime);
    state.counters["engine_ns_per_frame"] = ns(engineTime);
    state.counters["overhead_ns_per_frame"] = ns(wholeTime) - ns(engineTime);
}
} // namespace

static void BM_ProcessorVox(benchmark::State& state)
{
    runProcessor(state, 0, false);
}
BENCHMARK(BM_ProcessorVox);
BENCHMARK(BM_ProcessorVox)->Iterations(countedIterations);

static void BM_ProcessorVoxSmooth(benchmark::State& state)
{
    runProcessor(state, 0, true);
}
BENCHMARK(BM_ProcessorVoxSmooth);
BENCHMARK(BM_ProcessorVoxSmooth)->Iterations(countedIterations);

static void BM_ProcessorVca(benchmark::State& state)
{
    runProcessor(state, 1, false);
}
BENCHMARK(BM_ProcessorVca);
BENCHMARK(BM_ProcessorVca)->Iterations(countedIterations);

static void BM_ProcessorFet(benchmark::State& state)
{
    runProcessor(state, 2, false);
}
BENCHMARK(BM_ProcessorFet);
BENCHMARK(BM_ProcessorFet)->Iterations(countedIterations);

static void BM_ProcessorOpto(benchmark::State& state)
{
    runProcessor(state, 3, false);
}
BENCHMARK(BM_ProcessorOpto);
BENCHMARK(BM_ProcessorOpto)->Iterations(countedIterations);

BENCHMARK_CAPTURE(BM_Overhead, Vox, 0, false);
BENCHMARK_CAPTURE(BM_Overhead, VoxSmooth, 0, true);
BENCHMARK_CAPTURE(BM_Overhead, Vca, 1, false);
BENCHMARK_CAPTURE(BM_Overhead, Fet, 2, false);
BENCHMARK_CAPTURE(BM_Overhead, Opto, 3, false);

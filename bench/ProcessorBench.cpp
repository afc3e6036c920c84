#include "core/KeltoCompAudioProcessor.h"

#include "BenchSignal.h"

namespace
{
using namespace bench;

// The whole per-block path (parameters into the bank, capture push, meters,
// engine) in 512-sample host blocks; the real-time factor is seconds of audio
// processed per second of CPU time. Instruction counts, for example:
//   valgrind --tool=callgrind --toggle-collect='KeltoCompAudioProcessor::processBlock(*)'
//       kelto_bench --benchmark_filter='^BM_ProcessorVca/iterations'
void runProcessor(benchmark::State& state, int mode, bool smooth)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    KeltoCompAudioProcessor processor;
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
    juce::MidiBuffer midi;

    runSlices(state, [&](juce::AudioBuffer<float>& view) { processor.processBlock(view, midi); });

    state.counters["realtime_factor"] = benchmark::Counter(
        (double)state.iterations() * sliceSamples / benchRate, benchmark::Counter::kIsRate);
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

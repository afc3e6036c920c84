#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

// The material and the slicing that every benchmark shares: 48 kHz stereo in
// 512-sample slices, as the engine bank runs the engines.
namespace bench
{
// Without a display JUCE's X11 code falls back to ":0", which may be some
// other program's short-lived X server whose exit would end the run: a run
// without one gets a display that cannot exist.
inline void keepHeadlessWithoutDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        setenv("DISPLAY", ":65000", 1);
}

// The benchmark program's main: Google Benchmark's, headless without a display.
inline int runBenchmarks(int argc, char** argv)
{
    keepHeadlessWithoutDisplay();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

constexpr double benchRate = 48000.0;
constexpr int sliceSamples = 512;
constexpr int signalSlices = 188; // about two seconds, a whole number of slices
// Fixed-length runs (five passes over the signal) for instruction counts under
// callgrind: instructions per frame = collected Ir / (countedIterations x 512).
constexpr int countedIterations = 5 * signalSlices;

// About two seconds of stereo material that keeps a compressor busy: 50 ms
// bursts of a tone pair and noise, each at a random level between -40 and -3
// dBFS, with different noise and tone balance per channel.
struct Bursts
{
    std::vector<float> left, right;

    Bursts()
    {
        const int n = signalSlices * sliceSamples;
        left.resize((size_t)n);
        right.resize((size_t)n);
        const int burst = (int)(0.05 * benchRate);
        juce::Random random(2104);
        float amplitude = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            if (i % burst == 0)
                amplitude = std::pow(10.0f, (-40.0f + 37.0f * random.nextFloat()) / 20.0f);
            const double t = i / benchRate;
            const double a = std::sin(2.0 * M_PI * 180.0 * t), b = std::sin(2.0 * M_PI * 2210.0 * t);
            left[(size_t)i] =
                amplitude * (float)(0.6 * a + 0.2 * b + 0.2 * (random.nextFloat() * 2.0f - 1.0f));
            right[(size_t)i] =
                amplitude * (float)(0.3 * a + 0.5 * b + 0.2 * (random.nextFloat() * 2.0f - 1.0f));
        }
    }
};

inline const Bursts& bursts()
{
    static const Bursts signal;
    return signal;
}

// Feeds the bursts in 512-sample slices to process(view) and reports the time
// per stereo frame.
template <typename Process> void runSlices(benchmark::State& state, Process&& process)
{
    const auto& signal = bursts();
    const int total = (int)signal.left.size();
    juce::AudioBuffer<float> work(2, sliceSamples);
    int position = 0;
    for (auto _ : state)
    {
        work.copyFrom(0, 0, signal.left.data() + position, sliceSamples);
        work.copyFrom(1, 0, signal.right.data() + position, sliceSamples);
        juce::AudioBuffer<float> view(work.getArrayOfWritePointers(), 2, sliceSamples);
        process(view);
        benchmark::ClobberMemory();
        position = (position + sliceSamples) % total;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * sliceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
} // namespace bench

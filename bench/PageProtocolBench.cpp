#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"
#include "editor/KeltoCompAudioProcessorEditor.h"
#include "editor/StateObject.h"

#include <benchmark/benchmark.h>

#include <csignal>

namespace
{
// A processor with an open editor, as a host has it while the page runs.
// The browser's helper process cannot start from a benchmark binary; its
// closed pipe must not end the run.
struct EditorSession
{
    EditorSession()
    {
        std::signal(SIGPIPE, SIG_IGN);
        editor = std::make_unique<KeltoCompAudioProcessorEditor>(processor);
        call("initialize", {});
    }

    juce::var call(const juce::String& command, const juce::var& payload)
    {
        juce::var reply;
        editor->handleNativeCall(juce::Array<juce::var>{command, payload}, [&reply](juce::var r) { reply = std::move(r); });
        return reply;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    KeltoCompAudioProcessor processor;
    std::unique_ptr<KeltoCompAudioProcessorEditor> editor;
};

// One session for the whole run, never torn down: the browser's threads
// and the framework's message loop are made once per process, as in a host.
EditorSession& sharedSession()
{
    static auto* shared = new EditorSession();
    return *shared;
}
} // namespace

// The body of every reply and frame.
static void BM_StateObject(benchmark::State& state)
{
    auto& session = sharedSession();
    for (auto _ : state)
        benchmark::DoNotOptimize(session.editor->buildStateObject());
}
BENCHMARK(BM_StateObject)->Unit(benchmark::kMicrosecond);

// One 33 ms frame: the holds taken, the meters updated, the state and the
// meters built; with the text, also written as the one-line JSON that the
// browser component sends to the page.
static void runFrame(benchmark::State& state, bool asText)
{
    auto& session = sharedSession();
    double now = 0.0;
    for (auto _ : state)
    {
        session.processor.engineBank.inputPeakHoldDb.store(-6.0f);
        const auto frame = session.editor->buildFrame(now += 33.0);
        if (asText)
            benchmark::DoNotOptimize(juce::JSON::toString(frame, true));
        else
            benchmark::DoNotOptimize(frame);
    }
}

static void BM_Frame(benchmark::State& state)
{
    runFrame(state, false);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

static void BM_FrameAsText(benchmark::State& state)
{
    runFrame(state, true);
}
BENCHMARK(BM_FrameAsText)->Unit(benchmark::kMicrosecond);

// The page's first request: state, schema and the preset list (the factory
// table and a listing of the user preset folder).
static void BM_InitializeReply(benchmark::State& state)
{
    auto& session = sharedSession();
    for (auto _ : state)
        benchmark::DoNotOptimize(session.call("initialize", {}));
}
BENCHMARK(BM_InitializeReply)->Unit(benchmark::kMicrosecond);

// One dial step during a drag: the payload checked, the parameter set with
// the host told, the reply built.
static void BM_SetRoundTrip(benchmark::State& state)
{
    auto& session = sharedSession();
    auto* payload = new juce::DynamicObject();
    payload->setProperty("id", describe(Param::vcaThreshold).id);
    const juce::var request(payload);
    float value = -10.0f;
    for (auto _ : state)
    {
        value = value < -50.0f ? -10.0f : value - 0.1f;
        payload->setProperty("value", value);
        benchmark::DoNotOptimize(session.call("set", request));
    }
    session.call("end", {});
}
BENCHMARK(BM_SetRoundTrip)->Unit(benchmark::kMicrosecond);

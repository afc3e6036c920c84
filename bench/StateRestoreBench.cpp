#include "core/KeltoCompAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// A saved state of about the given size whose bulk is one root property:
// plain letters, or characters that the XML text carries as references
// (& < > " ' as JUCE writes them, four to six bytes apiece).
juce::MemoryBlock stateOfSize(KeltoCompAudioProcessor& processor, size_t bytes, bool escaped)
{
    const juce::String piece = escaped ? "&<>\"'" : "plain";
    const auto textWith = [&](int pieces)
    {
        auto tree = processor.apvts.copyState();
        tree.setProperty("ui_notes", juce::String::repeatedString(piece, pieces), nullptr);
        return tree;
    };
    const auto size = [](const juce::ValueTree& tree)
    {
        return (size_t)tree.createXml()
            ->toString(juce::XmlElement::TextFormat().singleLine())
            .getNumBytesAsUTF8();
    };

    const auto base = size(textWith(0));
    const auto perPiece = (size(textWith(1000)) - base) / 1000;
    const auto pieces = bytes > base ? (bytes - base) / perPiece : 0;

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*textWith((int)pieces).createXml(), block);
    return block;
}
} // namespace

// One host restore of a large state: the cost should grow with the size
// alone, whether the text is plain or made of references.
static void BM_StateRestore(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    KeltoCompAudioProcessor processor;
    const auto megabytes = (size_t)state.range(0);
    const bool escaped = state.range(1) != 0;
    const auto block = stateOfSize(processor, megabytes * 1024 * 1024, escaped);

    for (auto _ : state)
        processor.setStateInformation(block.getData(), (int)block.getSize());

    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block.getSize());
    state.SetLabel(escaped ? "escaped" : "plain");
}
BENCHMARK(BM_StateRestore)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"MB", "escaped"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

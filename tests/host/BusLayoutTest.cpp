// Bus layouts that a host may ask for: mono and stereo in the supported
// pairs, nothing narrower on the output and nothing wider than stereo.

#include "TestSignal.h"
#include "support/host/PluginSession.h"

namespace
{
using Set = juce::AudioChannelSet;

// One row of the table; the label is printed when its check fails, since the loop runs on through
// the remaining rows.
struct LayoutCase
{
    const char* label;
    Set input;
    Set output;
    bool accepted;
};

const LayoutCase layoutCases[] = {
    {"mono to mono", Set::mono(), Set::mono(), true},
    {"stereo to stereo", Set::stereo(), Set::stereo(), true},
    {"mono to stereo", Set::mono(), Set::stereo(), true},
    {"stereo to mono", Set::stereo(), Set::mono(), false},
    {"LCR to LCR", Set::createLCR(), Set::createLCR(), false},
    {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false},
    {"5.1 to 5.1", Set::create5point1(), Set::create5point1(), false},
    {"stereo to 5.1", Set::stereo(), Set::create5point1(), false},
    {"mono to LCR", Set::mono(), Set::createLCR(), false},
};

// Describes exactly one input and one output bus, the same shape the plug-in starts with.
juce::AudioProcessor::BusesLayout makeLayout(const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(input);
    layout.outputBuses.add(output);
    return layout;
}

using BusLayouts = PluginSession;
} // namespace

// In JUCE's bus calls true selects the inputs and false the outputs, so a second input bus would
// fail the first check.
TEST_F(BusLayouts, StartsStereoWithOneBusEachWay)
{
    EXPECT_EQ(plugin().getBusCount(true), 1);
    EXPECT_EQ(plugin().getBusCount(false), 1);
    EXPECT_EQ(plugin().getChannelLayoutOfBus(true, 0), Set::stereo());
    EXPECT_EQ(plugin().getChannelLayoutOfBus(false, 0), Set::stereo());
}

TEST_F(BusLayouts, AcceptsExactlyTheSupportedPairs)
{
    // The query applies no layout, so a row cannot affect the next one.
    for (const auto& c : layoutCases)
        EXPECT_EQ(plugin().checkBusesLayoutSupported(makeLayout(c.input, c.output)), c.accepted) << c.label;
}

TEST_F(BusLayouts, MonoInputReachesBothOutputs)
{
    auto& p = plugin();
    // The layout has to be in place before prepareToPlay, and the rest means nothing if it is
    // refused.
    ASSERT_TRUE(p.setBusesLayout(makeLayout(Set::mono(), Set::stereo())));
    // Bypass takes the compressor out, so the samples can be compared exactly.
    setText("Global Bypass", "On");
    p.prepareToPlay(48000.0, 512);

    // JUCE processes in place, so the buffer needs two channels for the stereo output although the
    // input is mono.
    auto buffer = kelto_host::makeNoise(2, 2048, 0.5f, 7);
    // With the second channel silent beforehand, any noise found there afterwards must have come
    // from the first.
    buffer.clear(1, 0, buffer.getNumSamples());
    // Keeps a copy, because processing overwrites the buffer.
    const juce::AudioBuffer<float> input(buffer);
    kelto_host::processInBlocks(p, buffer, 512);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        ASSERT_EQ(buffer.getSample(0, i), input.getSample(0, i)) << "sample " << i;
        ASSERT_EQ(buffer.getSample(1, i), input.getSample(0, i)) << "sample " << i;
    }
}

// Audio through the module as a host runs it: bypass in its three forms leaves
// the compressor modes bit-identical, the leveler keeps its reported delay,
// non-finite input never leaves, and the largest declared block is processed.

#include "TestSignal.h"
#include "support/host/PluginSession.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class BypassBy
{
    hostParameter, // the VST3 client's Bypass parameter
    bypassedCall,  // the host calls processBlockBypassed
    globalBypass   // the plug-in's own "Global Bypass"
};

const char* describe(BypassBy how)
{
    switch (how)
    {
        case BypassBy::hostParameter:
            return "host Bypass parameter";
        case BypassBy::bypassedCall:
            return "processBlockBypassed";
        case BypassBy::globalBypass:
            return "Global Bypass";
    }
    return "";
}

// Settings under which a working compressor of each mode would audibly act,
// so that only bypass can leave the signal as it came.
const std::vector<std::pair<juce::String, double>> heavySettings{
    {"vca_threshold", -40}, {"vca_ratio", 20},    {"vca_makeup", 12},        {"vca_attack", 0.1},
    {"fet_input", 48},      {"fet_output", 40},   {"fet_ratio", 4},          {"opto_peak_reduction", 100},
    {"opto_gain", 80},      {"opto_is_limit", 1}, {"vca_sidechain_hp", 300}, {"vox_comp", -30},
    {"vox_gain", -10},      {"vox_gate", -20}};

class AudioPath : public PluginSession
{
protected:
    // Runs the buffer through the plug-in in blocks of varying size up to the
    // prepared maximum.
    void run(juce::AudioBuffer<float>& buffer, BypassBy how)
    {
        const int sizes[] = {blockSize, 37, 300, blockSize, 1, 128};
        juce::MidiBuffer midi;
        int start = 0;
        for (int i = 0; start < buffer.getNumSamples(); ++i)
        {
            const int count = juce::jmin(sizes[i % 6], buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           count);
            if (how == BypassBy::bypassedCall)
                plugin().processBlockBypassed(block, midi);
            else
                plugin().processBlock(block, midi);
            start += count;
        }
    }

    void prepareBypassed(const char* mode, BypassBy how, bool smooth = false)
    {
        plugin().releaseResources();
        auto values = heavySettings;
        values.push_back({"vox_smooth", smooth ? 1.0 : 0.0});
        restoreWithValues(values);
        setText("Compressor Mode", mode);
        plugin().getBypassParameter()->setValue(how == BypassBy::hostParameter ? 1.0f : 0.0f);
        if (how == BypassBy::globalBypass)
            setText("Global Bypass", "On");
        plugin().prepareToPlay(sampleRate, blockSize);
    }
};

void expectIdentical(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int delay)
{
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float expected = i < delay ? 0.0f : input.getSample(c, i - delay);
            ASSERT_EQ(output.getSample(c, i), expected) << "channel " << c << ", sample " << i;
        }
}
} // namespace

TEST_F(AudioPath, BypassLeavesCompressorModesBitIdentical)
{
    for (const char* mode : {"VCA", "FET", "Opto"})
        for (auto how : {BypassBy::hostParameter, BypassBy::bypassedCall, BypassBy::globalBypass})
        {
            SCOPED_TRACE(std::string(mode) + " with " + describe(how));
            prepareBypassed(mode, how);

            const auto input = kelto_host::makeNoise(2, 24000, 0.9f, 11);
            auto output = input;
            run(output, how);
            expectIdentical(output, input, 0);
        }
}

TEST_F(AudioPath, BypassedLevelerKeepsItsReportedDelay)
{
    for (bool smooth : {false, true})
        for (auto how : {BypassBy::hostParameter, BypassBy::globalBypass})
        {
            SCOPED_TRACE(std::string(smooth ? "smooth" : "direct") + " with " + describe(how));
            prepareBypassed("VOX", how, smooth);

            const auto input = kelto_host::makeNoise(2, 12000, 0.5f, 12);
            auto output = input;
            run(output, how);

            const int latency = smooth ? 576 : 0;
            EXPECT_TRUE(waitForLatency(plugin(), latency));
            expectIdentical(output, input, latency);
        }
}

TEST_F(AudioPath, NonFiniteInputLeavesAsSilence)
{
    prepareBypassed("VCA", BypassBy::globalBypass);

    auto input = kelto_host::makeNoise(2, 2048, 0.5f, 13);
    const struct
    {
        int channel, sample;
        float value;
    } bad[] = {{0, 0, std::numeric_limits<float>::quiet_NaN()},
               {1, 700, std::numeric_limits<float>::infinity()},
               {0, 1500, -std::numeric_limits<float>::infinity()},
               {1, 2047, std::numeric_limits<float>::quiet_NaN()}};
    for (const auto& b : bad)
        input.setSample(b.channel, b.sample, b.value);

    auto output = input;
    run(output, BypassBy::globalBypass);

    auto expected = input;
    for (const auto& b : bad)
        expected.setSample(b.channel, b.sample, 0.0f);
    expectIdentical(output, expected, 0);
}

TEST_F(AudioPath, BlockOfTheDeclaredMaximumIsProcessed)
{
    // A VST3 host never sends more than the maximum it declared; JUCE's client
    // copies every block into buffers of that size. 65536 is the processor's
    // own floor for the largest block it processes.
    constexpr int largest = 65536;
    plugin().releaseResources();
    restoreWithValues({{"global_bypass", 1}});
    plugin().prepareToPlay(sampleRate, largest);

    const auto input = kelto_host::makeNoise(2, largest, 0.8f, 14);
    auto output = input;
    kelto_host::processInBlocks(plugin(), output, largest);
    expectIdentical(output, input, 0);

    // The mode and smooth switch reach the latency only on the processing path.
    setText("Compressor Mode", "VOX");
    setText("LEV Smooth", "On");
    output = input;
    kelto_host::processInBlocks(plugin(), output, largest);
    EXPECT_TRUE(waitForLatency(plugin(), 576));
}

/*
 * Checks the processor's contract with its host: preparing, bypass, bus layouts, latency, play
 * head, block sizes and allocation. Most tests use the Processor fixture, set parameters, call
 * prepare and then process a block, and read the outcome from the buffer or from the processor's
 * public engineBank. Parameter changes made after prepare show up in the engines only once the
 * next block has been processed. In engineBank, a lastMode of -1 means that no engine has run
 * since construction or since the last reset.
 */
#include "core/KeltoCompAudioProcessor.h"
#include "core/FactoryPresets.h"
#include "support/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace
{
// Takes a value in real units and normalises it for the parameter. An unknown id is reported as a
// failure, but the calling test still continues.
void setParameter(KeltoCompAudioProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.apvts.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

// The same seed gives the same noise, so a failing test can be repeated. Samples lie between
// -amplitude and amplitude and differ between the channels.
juce::AudioBuffer<float> makeNoise(int channels, int samples, float amplitude, int seed = 1)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Compares the raw bytes, so there is no tolerance and even 0.0 and -0.0 count as different. The
// length comes from a, so b must be at least as long.
bool sameChannel(const juce::AudioBuffer<float>& a, int ca, const juce::AudioBuffer<float>& b, int cb)
{
    return std::memcmp(a.getReadPointer(ca), b.getReadPointer(cb),
                       sizeof(float) * (size_t)a.getNumSamples()) == 0;
}

// As a host does: the rate and block size first, then prepare.
void prepare(KeltoCompAudioProcessor& processor, double rate, int block)
{
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);
}

// Hands back whatever position the test has stored. The processor is given only a pointer to it,
// so it must outlive the blocks processed with it.
struct PlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

class Processor : public testing::Test
{
protected:
    KeltoCompAudioProcessor processor;
    juce::MidiBuffer midi;

    // A host that bypasses the plugin calls a different entry point, and the flag chooses between
    // the two.
    void process(juce::AudioBuffer<float>& buffer, bool bypassed = false)
    {
        if (bypassed)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);
    }
};
} // namespace

TEST_F(Processor, BlocksBeforePrepareLeaveUnchanged)
{
    auto block = makeNoise(2, 512, 0.5f);
    const auto input = block;
    // Placed after the copy was taken and in channel 0 only, so channel 1 can still be compared
    // with the input as a whole.
    block.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
    process(block);
    EXPECT_TRUE(sameChannel(block, 1, input, 1));
    EXPECT_TRUE(std::isnan(block.getSample(0, 3))); // not even sanitised: nothing runs before prepare
    EXPECT_EQ(processor.engineBank.lastMode, -1);
}

// With global_bypass on and no latency in the default mode, the output is the input itself, so the
// copy into the second channel can be checked bit for bit.
TEST_F(Processor, MonoInputFillsBothOutputs)
{
    KeltoCompAudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(layout));
    setParameter(processor, "global_bypass", 1.0f);
    prepare(processor, 48000.0, 512);

    // Both channels start with different noise. Channel 1 has to be overwritten, since the host
    // delivers only channel 0 as input.
    auto block = makeNoise(2, 512, 0.5f);
    const auto input = block;
    process(block);
    EXPECT_TRUE(sameChannel(block, 1, block, 0));
    EXPECT_TRUE(sameChannel(block, 0, input, 0));
    // The input meters see the doubled signal too, not the noise that was left in channel 1.
    EXPECT_EQ(processor.engineBank.inputPeakDb[0], processor.engineBank.inputPeakDb[1]);
}

// Global bypass keeps the engines from changing the samples, so any zero here comes from the
// clean-up of the input, which runs even when bypassed.
TEST_F(Processor, NonFiniteSamplesBecomeZero)
{
    setParameter(processor, "global_bypass", 1.0f);
    prepare(processor, 48000.0, 512);
    auto block = makeNoise(2, 512, 0.5f);
    block.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
    block.setSample(1, 20, std::numeric_limits<float>::infinity());
    block.setSample(1, 30, -std::numeric_limits<float>::infinity());
    process(block);
    EXPECT_EQ(block.getSample(0, 10), 0.0f);
    EXPECT_EQ(block.getSample(1, 20), 0.0f);
    EXPECT_EQ(block.getSample(1, 30), 0.0f);
}

TEST_F(Processor, BypassFlagFollowsHostBypassAndGlobalBypass)
{
    prepare(processor, 48000.0, 512);
    juce::AudioBuffer<float> block(2, 64);

    // Either kind of bypass is enough. The all-off case stands between two bypassed ones, so a
    // flag that sticks would show.
    struct Case
    {
        bool hostBypassed;
        float globalBypass;
        bool expected;
    };
    for (const auto& c :
         {Case{true, 0.0f, true}, Case{false, 1.0f, true}, Case{false, 0.0f, false}, Case{true, 1.0f, true}})
    {
        setParameter(processor, "global_bypass", c.globalBypass);
        block.clear();
        process(block, c.hostBypassed);
        EXPECT_EQ(processor.engineBank.bypassed, c.expected) << c.hostBypassed << " " << c.globalBypass;
    }
}

// Walks through the modes 2, 1, 3 and 0, checking that the engine in use receives its parameters
// and that the others keep what they last had.
TEST_F(Processor, CarriesOnlyTheCurrentModesParameters)
{
    prepare(processor, 48000.0, 512);
    juce::AudioBuffer<float> block(2, 64);

    setParameter(processor, "mode", 2.0f);
    setParameter(processor, "fet_ratio", 4.0f);
    setParameter(processor, "headroom", 9.0f);
    setParameter(processor, "vca_threshold", -33.0f);
    setParameter(processor, "fet_sidechain_hp", 250.0f);
    setParameter(processor, "vca_stereo_link", 20.0f);
    // Set to true by hand, because the check below for false proves something only if the
    // processor has to write it.
    processor.engineBank.fetEngine.sidechainEnabled = true;
    block.clear();
    process(block);

    auto& bank = processor.engineBank;
    EXPECT_EQ(bank.mode, 2);
    EXPECT_EQ(bank.fetEngine.ratioIndex.load(), 4);
    EXPECT_EQ(bank.fetEngine.headroomDb.load(), 9.0f);
    EXPECT_EQ(bank.fetEngine.sidechainHpHz.load(), 250.0f);
    EXPECT_FALSE(bank.fetEngine.sidechainEnabled.load());
    // The parameter is already at -33, but the VCA engine does not see it while mode 2 is active.
    EXPECT_EQ(bank.vcaEngine.thresholdDb.load(), -18.0f); // untouched since construction
    EXPECT_EQ(bank.vcaEngine.stereoLinkPercent.load(), 100.0f);

    // The VCA values set during mode 2 reach their engine only now, with the first block in mode
    // 1.
    setParameter(processor, "mode", 1.0f);
    setParameter(processor, "headroom", 20.0f);
    block.clear();
    process(block);
    EXPECT_EQ(bank.vcaEngine.thresholdDb.load(), -33.0f);
    EXPECT_EQ(bank.vcaEngine.stereoLinkPercent.load(), 20.0f);
    EXPECT_EQ(bank.vcaEngine.sidechainHpHz.load(), 0.0f); // vca_sidechain_hp default
    EXPECT_EQ(bank.fetEngine.headroomDb.load(), 9.0f);    // headroom reaches only FET

    setParameter(processor, "mode", 3.0f);
    setParameter(processor, "opto_is_limit", 1.0f);
    setParameter(processor, "opto_gain", 55.0f);
    block.clear();
    process(block);
    EXPECT_TRUE(bank.optoEngine.limitMode.load());
    EXPECT_EQ(bank.optoEngine.gainDial.load(), 55.0f);

    setParameter(processor, "mode", 0.0f);
    setParameter(processor, "vox_comp", -12.0f);
    setParameter(processor, "vox_mix", 70.0f);
    block.clear();
    process(block);
    EXPECT_EQ(bank.voxLeveler.compDb.load(), -12.0f);
    EXPECT_EQ(bank.voxLeveler.mixPercent.load(), 70.0f);
    // The 70 percent of vox_mix went to the leveler alone.
    EXPECT_EQ(bank.optoEngine.mixPercent.load(), 100.0f);
}

// The latency is 12 ms of look-ahead in samples: 44100 * 0.012 is 529.2, which gives 529, and at
// 48 kHz it is 576. It applies only in mode 0 with vox_smooth on, and otherwise the latency is 0.
TEST_F(Processor, LatencyFollowsModeAndSmooth)
{
    setParameter(processor, "mode", 0.0f);
    setParameter(processor, "vox_smooth", 1.0f);
    prepare(processor, 44100.0, 512);
    EXPECT_EQ(processor.getLatencySamples(), 529);

    juce::AudioBuffer<float> block(2, 256);
    // Nothing is prepared again here. The new mode changes the reported latency when the next
    // block is processed.
    setParameter(processor, "mode", 1.0f);
    block.clear();
    process(block);
    EXPECT_EQ(processor.getLatencySamples(), 0);

    setParameter(processor, "mode", 0.0f);
    block.clear();
    process(block);
    EXPECT_EQ(processor.getLatencySamples(), 529);

    setParameter(processor, "vox_smooth", 0.0f);
    block.clear();
    process(block);
    EXPECT_EQ(processor.getLatencySamples(), 0);

    setParameter(processor, "vox_smooth", 1.0f);
    // With a rate that is not a number, the latency comes out as it does at 48 kHz.
    prepare(processor, std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_EQ(processor.getLatencySamples(), 576);
}

// The capacity here is 65536 samples although only 512 were announced. A longer block skips the
// engine and the meters, but it still goes through the delay so that the reported latency stays
// true.
TEST_F(Processor, BlockAboveCapacityPassesDelayedAndUnmetered)
{
    setParameter(processor, "mode", 0.0f);
    setParameter(processor, "vox_smooth", 1.0f);
    prepare(processor, 48000.0, 512);
    ASSERT_EQ(processor.getLatencySamples(), 576);

    // Prime the meters, then send a block one sample longer than the capacity.
    juce::AudioBuffer<float> first(2, 512);
    first.clear();
    process(first);
    // Remembered so that the check at the end can tell whether the long block touched the meters.
    // Its noise peaks far above the silence that was metered here.
    const float hold = processor.engineBank.inputPeakHoldDb.load();

    auto longBlock = makeNoise(2, 65537, 0.5f);
    const auto input = longBlock;
    process(longBlock);
    for (int c = 0; c < 2; ++c)
    {
        // The first 576 samples come out of the delay line, which still holds the silence of the
        // first block.
        for (int i = 0; i < 576; ++i)
            ASSERT_EQ(longBlock.getSample(c, i), 0.0f) << i;
        // Each later sample is the input from 576 samples before. A stride of 997 spreads the
        // checks over the block without testing all of it.
        for (int i = 576; i < 65537; i += 997)
            ASSERT_EQ(longBlock.getSample(c, i), input.getSample(c, i - 576)) << i;
    }
    EXPECT_EQ(processor.engineBank.inputPeakHoldDb.load(), hold);
}

// Announcing 100000 samples raises the capacity above 65536, so this block is metered where the
// one in the test before was not.
TEST_F(Processor, LargerPreparedBlocksAreProcessed)
{
    prepare(processor, 48000.0, 100000);
    auto block = makeNoise(2, 100000, 0.5f);
    process(block);
    // Noise of amplitude 0.5 peaks just under -6 dB, so a hold above -7 shows that the block was
    // metered.
    EXPECT_GT(processor.engineBank.inputPeakHoldDb.load(), -7.0f);
}

TEST_F(Processor, ZeroSampleRateLeavesBlocksUncompressed)
{
    prepare(processor, 0.0, 512); // JUCE keeps the rate it was given
    auto block = makeNoise(2, 512, 0.5f);
    process(block);
    EXPECT_EQ(processor.engineBank.lastMode, -1);
    // -100 is the hold's starting value, so the block was not metered either.
    EXPECT_EQ(processor.engineBank.inputPeakHoldDb.load(), -100.0f);
}

TEST_F(Processor, HostPositionReachesTheCaptureWithDefaults)
{
    // The capture keeps the tempo and metre of the last block it saw.
    struct Case
    {
        bool withPlayHead;
        std::optional<double> bpm;
        std::optional<juce::AudioPlayHead::TimeSignature> signature;
        double expectedBpm;
        int expectedNumerator, expectedDenominator;
    };
    // What the host leaves out falls back on its own: no tempo gives 120 and no time signature
    // gives 4/4, with or without a play head. A missing signature does not disturb a given tempo,
    // nor the other way round.
    const Case cases[] = {
        {false, {}, {}, 120.0, 4, 4},
        {true, {}, {}, 120.0, 4, 4},
        {true, 90.0, {}, 90.0, 4, 4},
        {true, {}, juce::AudioPlayHead::TimeSignature{7, 8}, 120.0, 7, 8},
        {true, 140.0, juce::AudioPlayHead::TimeSignature{3, 4}, 140.0, 3, 4},
    };

    prepare(processor, 48000.0, 512);
    for (const auto& c : cases)
    {
        PlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        // A value that is left unset is how a host says that it does not know it.
        if (c.bpm)
            info.setBpm(*c.bpm);
        if (c.signature)
            info.setTimeSignature(*c.signature);
        head.position = info;
        processor.setPlayHead(c.withPlayHead ? &head : nullptr);

        auto block = makeNoise(2, 512, 0.5f);
        process(block);
        // Taken after every block, so each case reads the position that it has just sent and not
        // that of the case before.
        const auto capture = processor.engineBank.featureExtractor.takeCapture();
        EXPECT_EQ(capture.bpm, c.expectedBpm);
        EXPECT_EQ(capture.timeSigNumerator, c.expectedNumerator);
        EXPECT_EQ(capture.timeSigDenominator, c.expectedDenominator);
    }
    // The last head ended with the loop body, so the processor must not keep pointing at it.
    processor.setPlayHead(nullptr);
}

TEST_F(Processor, ReleaseResourcesForcesAnEngineReset)
{
    prepare(processor, 48000.0, 512);
    juce::AudioBuffer<float> block(2, 64);
    block.clear();
    process(block);
    // 1 is the default mode, and one block is enough to record it.
    EXPECT_EQ(processor.engineBank.lastMode, 1);
    processor.releaseResources();
    EXPECT_EQ(processor.engineBank.lastMode, -1);
}

// Counts the latency notices that the processor sends its listeners (as it
// does to JUCE's VST3 client), without allocating in the callback.
struct LatencyListener final : juce::AudioProcessorListener
{
    // Has to be overridden because it is pure virtual in the base class, but parameter changes do
    // not matter here.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyNotices;
    }
    // Counting in a plain integer allocates nothing. Storing the notices in a vector would be
    // counted against the processor.
    int latencyNotices = 0;
};

// The parameter says whether a host listener is attached.
class ProcessorAudioThread : public testing::TestWithParam<bool>
{
};

// Once as is and once with a host listener attached, since switching the
// leveler's look-ahead on and off changes the latency from the audio thread.
TEST_P(ProcessorAudioThread, AllocatesNothingInAnyModeOrBlockSize)
{
    const bool withListener = GetParam();
    for (bool mono : {false, true})
    {
        KeltoCompAudioProcessor processor;
        LatencyListener listener;
        // Sends the latency notices to a listener inside the counted stretch, so that path is held
        // to the same rule.
        if (withListener)
            processor.addListener(&listener);
        if (mono)
        {
            KeltoCompAudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::mono());
            layout.outputBuses.add(juce::AudioChannelSet::stereo());
            ASSERT_TRUE(processor.setBusesLayout(layout));
        }
        // Blocks of up to 65536 samples follow although 4096 are announced, and 65537 lies one
        // above the capacity.
        prepare(processor, 48000.0, 4096);
        juce::MidiBuffer midi;

        for (int mode = 0; mode < 4; ++mode)
        {
            // vox_smooth matters for the latency in mode 0 only, where the second pass turns the
            // look-ahead on. The first pass of mode 1 turns it off again.
            for (float smooth : {0.0f, 1.0f})
            {
                setParameter(processor, "mode", (float)mode);
                setParameter(processor, "vox_smooth", smooth);
                // Covers a single sample, both sides of 512, an odd size, the announced size and
                // both sides of the capacity.
                for (int size : {1, 64, 511, 512, 513, 1300, 4096, 65536, 65537})
                {
                    // Made before the counter starts, since creating the buffer allocates.
                    auto block = makeNoise(2, size, 0.9f, size);
                    for (bool bypassed : {false, true})
                    {
                        // Lives for one processing call, so a count that is not zero belongs to
                        // the mode, size and bypass state named in the message.
                        const ScopedAllocationCounter counter;
                        if (bypassed)
                            processor.processBlockBypassed(block, midi);
                        else
                            processor.processBlock(block, midi);
                        EXPECT_EQ(counter.count(), 0u) << "mode " << mode << " size " << size << " bypassed "
                                                       << bypassed << " mono " << mono;
                    }
                }
            }
        }
        if (withListener)
        {
            // Two notices are the least that the loops cause: one when mode 0 turns smoothing on
            // and one when mode 1 follows. With fewer, the test would not have covered the path it
            // is for.
            EXPECT_GE(listener.latencyNotices, 2) << "the latency never changed while processing";
            // The listener is destroyed before the processor, because it was declared after it, so
            // it has to be taken off first.
            processor.removeListener(&listener);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Processor, ProcessorAudioThread, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithHostListener" : "Alone"; });

// The one program carries a name, so that a host's program list (and the
// validators that read it) show one.
TEST(ProcessorPrograms, TheOneProgramIsNamedAfterTheFirstFactoryPreset)
{
    KeltoCompAudioProcessor processor;
    ASSERT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getProgramName(0), "Default Settings");
    // The literal above fixes the name itself, and this line ties it to the first preset, so
    // renaming only one of them fails.
    EXPECT_EQ(processor.getProgramName(0), getFactoryPreset(0).name);
}

TEST(ProcessorLayouts, AcceptsMonoAndStereoPairsOnly)
{
    using Set = juce::AudioChannelSet;
    // Mono may widen to stereo, but stereo may not fold down to mono. A disabled side or more than
    // two channels is refused.
    struct Case
    {
        Set input, output;
        bool expected;
    };
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::disabled(), false},
        {Set::createLCR(), Set::createLCR(), false},
        {Set::stereo(), Set::quadraphonic(), false},
    };

    // The layouts are only asked about and never applied, so one processor can serve all cases.
    KeltoCompAudioProcessor processor;
    for (const auto& c : cases)
    {
        KeltoCompAudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.expected)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

// Sends a single impulse through mode 0 and takes the position where it comes out as the true
// delay, which must equal what the host is told.
TEST(ProcessorLatency, DelaysVoxAudioByTheReportedLatency)
{
    for (double rate : {44100.0, 48000.0})
    {
        KeltoCompAudioProcessor processor;
        auto set = [&](const char* id, float value)
        {
            auto* p = processor.apvts.getParameter(id);
            ASSERT_NE(p, nullptr) << id;
            p->setValueNotifyingHost(p->convertTo0to1(value));
        };
        set("mode", 0.0f);
        set("vox_smooth", 1.0f);
        processor.setRateAndBufferSizeDetails(rate, 512);
        processor.prepareToPlay(rate, 512);
        ASSERT_EQ(processor.getLatencySamples(), lookAheadWindowSamples(rate));

        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        int found = -1;
        // Four blocks are 2048 samples, well past the expected delay. The search ends at the first
        // block with any output.
        for (int b = 0; b < 4 && found < 0; ++b)
        {
            block.clear();
            if (b == 0)
            {
                block.setSample(0, 0, 0.5f);
                block.setSample(1, 0, 0.5f);
            }
            processor.processBlock(block, midi);
            for (int i = 0; i < 512; ++i)
                if (block.getSample(0, i) != 0.0f)
                {
                    // At 48 kHz the impulse appears in block 1 at index 64, and 1 * 512 + 64 is
                    // 576.
                    found = b * 512 + i;
                    // The impulse must also arrive unscaled, so look-ahead without compression is
                    // a pure delay.
                    EXPECT_EQ(block.getSample(0, i), 0.5f);
                    EXPECT_EQ(block.getSample(1, i), 0.5f);
                    break;
                }
        }
        // If nothing came out, found is still -1 and this fails.
        EXPECT_EQ(found, processor.getLatencySamples()) << rate;
    }
}

/*
 * Checks EngineBank, which runs a compressor engine chosen by mode and measures peaks, gain
 * reduction and duration of each block. The tests that process audio prepare a bank, choose a
 * mode, in some cases load settings, then feed it sines or hand-placed samples and read its public
 * fields. Where the exact output counts, the block is compared with a reference: its own input,
 * the output of a fresh bank, or that of an engine driven by hand.
 */
#include "core/EngineBank.h"

#include "support/unit/AudioBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Channel c starts c radians into the sine, so left and right carry different samples. Each buffer
// starts at the same phase again, which makes two calls with the same arguments equal and usable
// as input and reference.
juce::AudioBuffer<float> makeSine(int channels, int samples, float amplitude, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(
                c, i,
                amplitude * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate + c));
    return buffer;
}

// Returned by pointer because a bank has atomic members and so cannot simply be moved out of the
// function.
std::unique_ptr<EngineBank> makePreparedBank(double rate = 48000.0, int block = 512)
{
    auto bank = std::make_unique<EngineBank>();
    bank->prepare({rate, (juce::uint32)block, 2});
    return bank;
}

// Sets the loud VCA setting used by several tests: low threshold, high ratio.
void writeLoudVcaSetting(EngineBank& bank)
{
    // The load alone would not select the engine, so the mode is set with it. A sine of amplitude
    // 0.9 peaks near -0.9 dB, about 39 dB over this threshold, and the 500 ms release outlasts a
    // 512-sample block of 10.7 ms many times, so the reduction carries over into later blocks.
    bank.setMode(1);
    dsp_engines::VcaSettings loud;
    loud.thresholdDb = -40.0f;
    loud.ratio = 10.0f;
    loud.attackMs = 1.0f;
    loud.releaseMs = 500.0f;
    loud.sidechainHpHz = 0.0f;
    bank.loadSettings(loud);
}
} // namespace

TEST(EngineBank, ConstructedState)
{
    EngineBank bank;
    // Equals none of the modes 0 to 3, so it cannot be taken for the mode of an earlier block.
    EXPECT_EQ(bank.lastMode, -1);
    EXPECT_EQ(bank.mode, 2);
    EXPECT_FALSE(bank.bypassed);
    EXPECT_EQ(bank.inputPeakHoldDb.load(), -100.0f);
    EXPECT_EQ(bank.outputPeakHoldDb.load(), -100.0f);
    EXPECT_EQ(bank.gainReductionHoldDb.load(), 0.0f);
    EXPECT_EQ(bank.blockDurationMs.load(), 0.0f);
    EXPECT_EQ(bank.sampleRate, 48000.0);
}

TEST(EngineBank, EachSettingsLoadWritesOnlyItsOwnEngine)
{
    EngineBank bank;

    // Loads do not look at the bank's mode: the processor loads the current mode's.
    bank.setMode(1);
    dsp_engines::FetSettings fet;
    fet.headroomDb = 10.0f;
    fet.attackDial = 6.0f;
    fet.ratioIndex = 4;
    bank.loadSettings(fet);
    // No VCA settings have been loaded yet, so this and the attack below are the engine's initial
    // values. A stray write by the FET load would show here.
    EXPECT_EQ(bank.vcaEngine.thresholdDb.load(), -18.0f);
    EXPECT_EQ(bank.fetEngine.headroomDb.load(), 10.0f);
    EXPECT_EQ(bank.fetEngine.attackDial.load(), 6.0f);
    EXPECT_EQ(bank.fetEngine.ratioIndex.load(), 4);
    EXPECT_EQ(bank.vcaEngine.attackMs.load(), 10.0f);

    dsp_engines::VcaSettings vca;
    vca.makeupDb = 3.0f;
    bank.loadSettings(vca);
    // Still the value of the earlier FET load, which the VCA load must not touch.
    EXPECT_EQ(bank.fetEngine.headroomDb.load(), 10.0f);
    EXPECT_EQ(bank.vcaEngine.makeupDb.load(), 3.0f);
    EXPECT_EQ(bank.fetEngine.outputDial.load(), 30.0f);

    VoxSettings vox;
    vox.mixPercent = 40.0f;
    bank.loadSettings(vox);
    EXPECT_EQ(bank.voxLeveler.mixPercent.load(), 40.0f);
    EXPECT_EQ(bank.vcaEngine.mixPercent.load(), 100.0f);
    EXPECT_EQ(bank.vcaEngine.outputTrimDb.load(), 0.0f);

    // The smooth switch is written whatever the mode, before prepare too.
    bank.setMode(3);
    bank.setVoxSmooth(true);
    EXPECT_TRUE(bank.voxLeveler.smoothEnabled.load());

    dsp_engines::OptoSettings opto;
    opto.limitMode = true;
    // Both flags are raised by hand, so that the load has something to lower: only the opto
    // engine's may fall, while the VCA engine's stays up.
    bank.vcaEngine.sidechainEnabled = true;
    bank.optoEngine.sidechainEnabled = true;
    bank.loadSettings(opto);
    EXPECT_TRUE(bank.optoEngine.limitMode.load());
    EXPECT_TRUE(bank.vcaEngine.sidechainEnabled.load());
    EXPECT_FALSE(bank.optoEngine.sidechainEnabled.load());
}

TEST(EngineBank, AtomicMaxOnlyRaises)
{
    struct Case
    {
        float start, value, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases are a raise, a lower value, NaN, a start at minus infinity and an equal value. NaN
    // must never get in, or the hold would be lost. Minus infinity is what a hold contains after
    // the editor has taken it, and from there even the floor of -100 is a raise.
    for (const auto& c : {Case{-100.0f, -3.0f, -3.0f}, Case{-3.0f, -10.0f, -3.0f}, Case{-3.0f, nan, -3.0f},
                          Case{-inf, -100.0f, -100.0f}, Case{0.0f, 0.0f, 0.0f}})
    {
        std::atomic<float> target{c.start};
        EngineBank::atomicMax(target, c.value);
        EXPECT_EQ(target.load(), c.expected) << c.start << " " << c.value;
    }
}

TEST(EngineBank, LevelDbHasAFloorOfMinus100)
{
    EXPECT_EQ(EngineBank::levelDb(0.0f), -100.0f);
    EXPECT_EQ(EngineBank::levelDb(-1.0f), -100.0f);
    // The value is -140 dB by calculation and is lifted to the floor. Zero and negative levels,
    // which have no logarithm, give the same floor.
    EXPECT_EQ(EngineBank::levelDb(1.0e-7f), -100.0f);
    EXPECT_EQ(EngineBank::levelDb(1.0f), 0.0f);
    EXPECT_NEAR(EngineBank::levelDb(0.5f), -6.0206f, 1e-4);
}

TEST(EngineBank, MetersAndBlockDuration)
{
    auto bank = makePreparedBank();
    bank->setMode(1);

    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    bank->process(silence, 120.0, 4, 4);
    EXPECT_EQ(bank->inputPeakDb[0], -100.0f);
    EXPECT_EQ(bank->outputPeakDb[1], -100.0f);
    // 512 samples at 48000 per second last 512 / 48000 * 1000 = 10.6667 ms.
    EXPECT_NEAR(bank->blockDurationMs.load(), 10.666667f, 1e-5);

    juce::AudioBuffer<float> fullScale(2, 512);
    fullScale.clear();
    // A negative sample counts by its magnitude, so -1 reads as 0 dB. The other channel's 0.5
    // gives 20 * log10(0.5) = -6.0206 dB.
    fullScale.setSample(0, 100, -1.0f);
    fullScale.setSample(1, 7, 0.5f);
    bank->process(fullScale, 120.0, 4, 4);
    EXPECT_EQ(bank->inputPeakDb[0], 0.0f);
    EXPECT_NEAR(bank->inputPeakDb[1], -6.0206f, 1e-4);
    // One hold serves both channels and takes the louder: 0 dB from channel 0, not -6 from channel
    // 1.
    EXPECT_EQ(bank->inputPeakHoldDb.load(), 0.0f);

    // 441 samples at 44100 per second are 10 ms, so the duration must follow the prepared rate.
    auto bank44 = makePreparedBank(44100.0, 441);
    bank44->setMode(1);
    juce::AudioBuffer<float> block(2, 441);
    block.clear();
    bank44->process(block, 120.0, 4, 4);
    EXPECT_FLOAT_EQ(bank44->blockDurationMs.load(), 10.0f);
}

TEST(EngineBank, PeakIgnoresNotANumberWhereverItFalls)
{
    // The peak is the largest finite magnitude, with NaN at the start, inside
    // and in the last samples that do not fill a vector, of blocks of odd sizes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int size : {1, 7, 8, 9, 300, 511})
    {
        auto bank = makePreparedBank();
        bank->setMode(1);
        juce::AudioBuffer<float> block(2, size);
        block.clear();
        for (int i : {0, size / 2, size - 1})
            block.setSample(0, i, nan);
        block.setSample(1, size - 1, nan);
        // A block of one sample has no room for a finite value beside the NaN, so its peak is
        // expected at the floor of -100. From 7 samples on, the indices 1 and size - 2 do not meet
        // the NaN positions.
        if (size > 2)
        {
            block.setSample(0, 1, -0.5f);
            block.setSample(1, size - 2, 0.25f);
        }
        // The input peaks are measured in bypass too. The values below are those of 0.5 and 0.25,
        // the latter being -12.0412 dB.
        bank->setBypassed(true);
        bank->process(block, 120.0, 4, 4);
        EXPECT_NEAR(bank->inputPeakDb[0], size > 2 ? -6.0206f : -100.0f, 1e-4) << size;
        EXPECT_NEAR(bank->inputPeakDb[1], size > 2 ? -12.0412f : -100.0f, 1e-4) << size;
    }
}

TEST(EngineBank, MonoBlockMeasuresChannelZeroTwice)
{
    auto bank = makePreparedBank();
    bank->setMode(1);
    auto mono = makeSine(1, 512, 0.25f);
    bank->process(mono, 120.0, 4, 4);
    EXPECT_EQ(bank->inputPeakDb[0], bank->inputPeakDb[1]);
    EXPECT_EQ(bank->outputPeakDb[0], bank->outputPeakDb[1]);
    // An amplitude of 0.25 is about -12.04 dB, and 512 samples span more than four periods of 440
    // Hz, so a sample near the crest is included.
    EXPECT_GT(bank->inputPeakDb[0], -13.0f);
}

TEST(EngineBank, HoldsOnlyGrowUntilTaken)
{
    auto bank = makePreparedBank();
    bank->setMode(1);

    auto loud = makeSine(2, 512, 0.9f);
    bank->process(loud, 120.0, 4, 4);
    const float loudPeak = bank->inputPeakHoldDb.load();
    // 0.9 is about -0.92 dB, just above this bound.
    EXPECT_GT(loudPeak, -1.0f);

    for (int i = 0; i < 5; ++i)
    {
        auto quiet = makeSine(2, 512, 0.01f);
        bank->process(quiet, 120.0, 4, 4);
    }
    EXPECT_EQ(bank->inputPeakHoldDb.load(), loudPeak);

    // The editor takes a hold by exchanging it with minus infinity.
    EXPECT_EQ(bank->inputPeakHoldDb.exchange(-std::numeric_limits<float>::infinity()), loudPeak);
    auto quiet = makeSine(2, 512, 0.01f);
    bank->process(quiet, 120.0, 4, 4);
    // 0.01 is -40 dB. Without the exchange the hold would still show the loud block.
    EXPECT_NEAR(bank->inputPeakHoldDb.load(), -40.0f, 0.1f);
}

TEST(EngineBank, EmptyBlockChangesNothing)
{
    auto bank = makePreparedBank();
    bank->setMode(1);
    auto loud = makeSine(2, 512, 0.5f);
    bank->process(loud, 120.0, 4, 4);
    const float hold = bank->inputPeakHoldDb.load();
    const float duration = bank->blockDurationMs.load();

    // Empty in two ways: channels without samples here, samples without channels below. Neither
    // may set the duration to that of its own block.
    juce::AudioBuffer<float> empty(2, 0);
    bank->process(empty, 120.0, 4, 4);
    juce::AudioBuffer<float> noChannels(0, 512);
    bank->process(noChannels, 120.0, 4, 4);

    EXPECT_EQ(bank->inputPeakHoldDb.load(), hold);
    EXPECT_EQ(bank->blockDurationMs.load(), duration);
}

TEST(EngineBank, BypassInCompressorModesLeavesTheBlockBitIdentical)
{
    for (int mode : {1, 2, 3})
    {
        auto bank = makePreparedBank();
        bank->setMode(mode);
        bank->setBypassed(true);
        // Longer than the prepared 512 samples, so bypass is also checked across the bank's inner
        // slices.
        auto block = makeSine(2, 1300, 0.9f);
        const auto input = block;
        bank->process(block, 120.0, 4, 4);
        EXPECT_TRUE(identical(block, input)) << "mode " << mode;
        EXPECT_EQ(bank->gainReductionDb, 0.0f);
        // Compared exactly: an unchanged block must measure the same before and after.
        EXPECT_EQ(bank->outputPeakDb[0], bank->inputPeakDb[0]);
        EXPECT_EQ(bank->outputPeakDb[1], bank->inputPeakDb[1]);
    }
}

TEST(EngineBank, BypassKeepsTheEngineRunning)
{
    // A bypassed engine's state advances on the block, so its reading is not
    // reset: the bank reports 0 while the engine itself reads its reduction.
    auto bank = makePreparedBank();
    writeLoudVcaSetting(*bank);
    bank->setBypassed(true);
    auto loud = makeSine(2, 4096, 0.9f);
    bank->process(loud, 120.0, 4, 4);
    EXPECT_EQ(bank->gainReductionDb, 0.0f);
    EXPECT_EQ(bank->gainReductionHoldDb.load(), 0.0f);

    // The same settings and input without bypass, to show what the engine reads when its output is
    // used.
    EngineBank reference;
    reference.prepare({48000.0, 512, 2});
    writeLoudVcaSetting(reference);
    auto again = makeSine(2, 4096, 0.9f);
    reference.process(again, 120.0, 4, 4);
    // Makes the next comparison mean something, since two engines that never ran would also agree
    // at 0. The block lasts 85 ms against an attack of 1 ms, time enough for a large reduction.
    EXPECT_GT(reference.vcaEngine.getGainReductionDb(), 10.0f);
    EXPECT_EQ(bank->vcaEngine.getGainReductionDb(), reference.vcaEngine.getGainReductionDb());
}

TEST(EngineBank, BlocksRunInSlicesOf512)
{
    // A 1300-sample block through the bank equals the engine run by hand on
    // slices of 512, 512 and 276 samples.
    auto bank = makePreparedBank();
    writeLoudVcaSetting(*bank);
    auto block = makeSine(2, 1300, 0.8f);
    bank->process(block, 120.0, 4, 4);

    // These values repeat those of writeLoudVcaSetting and must be changed together with them.
    dsp_engines::VcaEngine engine;
    engine.prepare({48000.0, 512, 2});
    engine.thresholdDb = -40.0f;
    engine.ratio = 10.0f;
    engine.attackMs = 1.0f;
    engine.releaseMs = 500.0f;
    engine.sidechainHpHz = 0.0f;
    auto byHand = makeSine(2, 1300, 0.8f);
    for (int start : {0, 512, 1024})
    {
        const int count = std::min(512, 1300 - start);
        float* pointers[2] = {byHand.getWritePointer(0, start), byHand.getWritePointer(1, start)};
        // This buffer refers to the memory of byHand and does not copy it, so the engine writes
        // its result in place.
        juce::AudioBuffer<float> slice(pointers, 2, count);
        engine.process(slice);
    }
    EXPECT_TRUE(identical(block, byHand));
    // The bank's reading after the whole block matches the engine's after its last slice of 276
    // samples.
    EXPECT_EQ(bank->gainReductionDb, engine.getGainReductionDb());
}

TEST(EngineBank, SwitchingBackToAModeResetsItsEngine)
{
    // VCA compresses, FET runs for a while, VCA again: the VCA engine starts
    // from a clean state, exactly like a fresh bank.
    auto bank = makePreparedBank();
    writeLoudVcaSetting(*bank);
    auto loud = makeSine(2, 4096, 0.9f);
    bank->process(loud, 120.0, 4, 4);

    bank->setMode(2);
    auto fetBlock = makeSine(2, 512, 0.9f);
    bank->process(fetBlock, 120.0, 4, 4);

    // The values are those already loaded. The step that counts is the setMode(1) inside, which
    // brings the VCA engine back after the FET block.
    writeLoudVcaSetting(*bank);
    auto afterSwitch = makeSine(2, 512, 0.9f);
    bank->process(afterSwitch, 120.0, 4, 4);

    auto fresh = makePreparedBank();
    writeLoudVcaSetting(*fresh);
    auto reference = makeSine(2, 512, 0.9f);
    fresh->process(reference, 120.0, 4, 4);

    EXPECT_TRUE(identical(afterSwitch, reference));

    // Without the reset the old envelope would still be reducing.
    auto stale = makePreparedBank();
    writeLoudVcaSetting(*stale);
    auto warmUp = makeSine(2, 4096, 0.9f);
    stale->process(warmUp, 120.0, 4, 4);
    auto continued = makeSine(2, 512, 0.9f);
    stale->process(continued, 120.0, 4, 4);
    // The control for the check above: with no mode change in between, the same second block comes
    // out different, so equality there is not given by the settings alone.
    EXPECT_FALSE(identical(continued, reference));
}

TEST(EngineBank, ResetClearsMetersAndForcesAnEngineReset)
{
    auto bank = makePreparedBank();
    writeLoudVcaSetting(*bank);
    auto loud = makeSine(2, 4096, 0.9f);
    bank->process(loud, 120.0, 4, 4);
    // Shows that lastMode had followed the block, so that the -1 below comes from the reset.
    EXPECT_EQ(bank->lastMode, 1);

    bank->reset();
    EXPECT_EQ(bank->lastMode, -1);
    EXPECT_EQ(bank->inputPeakHoldDb.load(), -100.0f);
    EXPECT_EQ(bank->outputPeakHoldDb.load(), -100.0f);
    EXPECT_EQ(bank->gainReductionHoldDb.load(), 0.0f);
    EXPECT_EQ(bank->blockDurationMs.load(), 0.0f);
    EXPECT_EQ(bank->gainReductionDb, 0.0f);
    // The engine's own reading is already 0 here, before another block is processed.
    EXPECT_EQ(bank->vcaEngine.getGainReductionDb(), 0.0f);
}

TEST(EngineBank, MoreThanTwoChannelsLeavesTheRestUntouched)
{
    auto bank = makePreparedBank();
    writeLoudVcaSetting(*bank);
    // One channel more than the bank was prepared for. The third must come out bit for bit as it
    // went in, while the loud setting works on the first two.
    auto block = makeSine(3, 512, 0.9f);
    const auto input = block;
    bank->process(block, 120.0, 4, 4);
    EXPECT_EQ(std::memcmp(block.getReadPointer(2), input.getReadPointer(2), 512 * sizeof(float)), 0);
}

TEST(EngineBank, NeverRunsTheCleanEngine)
{
    auto bank = makePreparedBank();
    // Mode 0 is included, so that choosing it must not start this engine either.
    for (int mode : {0, 1, 2, 3})
    {
        bank->setMode(mode);
        auto b = makeSine(2, 4096, 0.9f);
        bank->process(b, 120.0, 4, 4);
    }
    // The sine lies some 17 dB over the threshold of -18, so a run would have moved the envelope
    // or the filter state. The last two values show that its settings were not written either.
    EXPECT_EQ(bank->cleanEngine.getGainReductionDb(), 0.0f);
    EXPECT_EQ(bank->cleanEngine.envelopeDb[0], 0.0f);
    EXPECT_EQ(bank->cleanEngine.filterZ1[0], 0.0f);
    EXPECT_EQ(bank->cleanEngine.thresholdDb.load(), -18.0f);
    EXPECT_EQ(bank->cleanEngine.kneeDb.load(), 6.0f);
}

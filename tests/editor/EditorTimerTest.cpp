/*
 * Drives the editor's timer work: how peaks left in the engine bank become meter readings, and how
 * a resize becomes a saved scale. A processed block or a direct store fills a hold, a tick or a
 * built frame takes the value out, and the reading then stands until its hold time has passed.
 * Tests give buildFrame their own times, so hold limits are checked to the millisecond without
 * waiting. The initialize request has to come first wherever a tick should take a hold or a resize
 * should be saved.
 */
#include "support/unit/EditorFixture.h"
#include "support/unit/JsonValues.h"
#include "support/unit/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class EditorTimer : public EditorFixture
{
protected:
    void prepare(double sampleRate, int blockSize)
    {
        processor->setPlayConfigDetails(2, 2, sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
    }

    // One block of a square wave whose peak is peakDb, through the whole processor.
    void processBlockAt(float peakDb, int samples)
    {
        juce::AudioBuffer<float> buffer(2, samples);
        // The floor of -1000 dB keeps quiet peaks as real gains; JUCE's default floor would turn
        // -100 dB and below into zero.
        const float peak = juce::Decibels::decibelsToGain(peakDb, -1000.0f);
        // The sign flips every 24 samples, a 1 kHz square wave at 48 kHz. Each sample has the full
        // magnitude, so the peak doesn't depend on where a block is cut.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample(c, i, (i / 24) % 2 == 0 ? peak : -peak);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    // Building a frame also takes the holds out of the bank, so calling this once uses up what was
    // reported; read several fields from one result, not from several calls.
    juce::var meterAt(double ms) { return editor->buildFrame(ms)["meter"]; }

    EngineBank& bank() { return processor->engineBank; }
};

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
} // namespace

TEST_F(EditorTimer, FrameIsTheStateObjectFollowedByTheMeters)
{
    request("initialize");
    const auto frame = editor->buildFrame(1234.5);
    EXPECT_EQ(keysOf(frame).joinIntoString(","), "values,ui,listen,preset,dirty,canUndo,canRedo,ab,meter");
    EXPECT_EQ(keysOf(frame["meter"]).joinIntoString(","), "time,input,output,gr");
    EXPECT_EQ((double)frame["meter"]["time"], 1234.5);
    for (const auto* key : {"time", "input", "output", "gr"})
        EXPECT_TRUE(frame["meter"][key].isDouble()) << key;
}

TEST_F(EditorTimer, BlockPeaksShowAtOnceHoldAQuarterSecondThenFall)
{
    prepare(48000.0, 512);
    request("initialize");
    // What the bank held from before this script.
    meterAt(0.0);

    struct Step
    {
        float blockPeakDb; // a block processed before the tick; NaN: no block
        double tickMs;
        double input;      // what the frame shows
    };
    const float noBlock = std::numeric_limits<float>::quiet_NaN();
    const Step script[] = {
        {-6.0f, 1000.0, -6.0},     // shown at once
        {noBlock, 1033.0, -6.0},   // held
        {-20.0f, 1066.0, -20.0},   // a quieter block replaces it
        {noBlock, 1315.9, -20.0},  // just under 250 ms after that report
        {noBlock, 1316.0, -100.0}, // 250 ms: down to the floor in one step
        {noBlock, 1400.0, -100.0},
        {-3.0f, 1433.0, -3.0},
    };
    for (const auto& step : script)
    {
        // NaN is tested with isnan because it compares unequal even to itself.
        if (!std::isnan(step.blockPeakDb))
            processBlockAt(step.blockPeakDb, 512);
        const auto meter = meterAt(step.tickMs);
        EXPECT_NEAR((double)meter["input"], step.input, 0.01) << step.tickMs;
        EXPECT_GE((double)meter["output"], -100.0);
        EXPECT_GE((double)meter["gr"], 0.0);
    }
}

TEST_F(EditorTimer, TwoBlocksBetweenTicksShowTheLouder)
{
    prepare(48000.0, 512);
    request("initialize");
    meterAt(0.0);
    processBlockAt(-12.0f, 512);
    processBlockAt(-4.0f, 512);
    processBlockAt(-30.0f, 512);
    // The loudest block is neither first nor last, so keeping only the newest or the oldest peak
    // would fail here.
    EXPECT_NEAR((double)meterAt(100.0)["input"], -4.0, 0.01);
}

TEST_F(EditorTimer, HoldsTakenAsNaNOrMinusInfinityAreNoReports)
{
    request("initialize");
    bank().inputPeakHoldDb.store(-9.0f);
    bank().gainReductionHoldDb.store(5.0f);
    auto meter = meterAt(1000.0);
    EXPECT_EQ((double)meter["input"], -9.0);
    EXPECT_EQ((double)meter["gr"], 5.0);
    EXPECT_EQ(bank().inputPeakHoldDb.load(), minusInfinity) << "taken by exchange";

    // If these counted as reports at 1100, the old readings would be replaced or held until 1350.
    // They fall at 1250 instead, exactly 250 ms after the last real report at 1000.
    bank().inputPeakHoldDb.store(std::numeric_limits<float>::quiet_NaN());
    bank().gainReductionHoldDb.store(std::numeric_limits<float>::infinity());
    meter = meterAt(1100.0);
    EXPECT_EQ((double)meter["input"], -9.0);
    EXPECT_EQ((double)meter["gr"], 5.0);
    meter = meterAt(1250.0);
    EXPECT_EQ((double)meter["input"], -100.0);
    EXPECT_EQ((double)meter["gr"], 0.0);
}

TEST_F(EditorTimer, LongBlocksHoldLonger)
{
    request("initialize");
    // A block of 8192 samples at 44.1 kHz: hold 2 x 185.8 + 16.7 = 388.2 ms.
    bank().blockDurationMs.store(8192.0f * 1000.0f / 44100.0f);
    bank().outputPeakHoldDb.store(-2.0f);
    meterAt(1000.0);
    // 380 ms after the report the reading still stands, which a fixed hold of 250 ms would fail;
    // at 389 ms the computed 388.2 ms are over.
    EXPECT_EQ((double)meterAt(1380.0)["output"], -2.0);
    EXPECT_EQ((double)meterAt(1389.0)["output"], -100.0);
}

TEST_F(EditorTimer, TicksBeforeInitializeLeaveTheHoldsAlone)
{
    bank().inputPeakHoldDb.store(-6.0f);
    editor->timerCallback();
    EXPECT_EQ(bank().inputPeakHoldDb.load(), -6.0f);

    request("initialize");
    editor->timerCallback();
    EXPECT_EQ(bank().inputPeakHoldDb.load(), minusInfinity);
}

TEST_F(EditorTimer, EveryTickUpdatesTheMetersWhetherOrNotAFrameReachesThePage)
{
    request("initialize");
    editor->setVisible(false);
    bank().inputPeakHoldDb.store(-7.0f);
    editor->timerCallback();
    ASSERT_EQ(bank().inputPeakHoldDb.load(), minusInfinity);
    // The tick's report stays on the meter for the next frame.
    EXPECT_EQ((double)editor->buildFrame(juce::Time::getMillisecondCounterHiRes())["meter"]["input"], -7.0);
}

TEST_F(EditorTimer, HostResizeIsSavedByTheTimerAfterItsDelay)
{
    request("initialize");
    editor->setSize(1000, 700);
    // The smaller of 700 / 750 and 1000 / 1100.
    const auto expected = 1000.0f / 1100.0f;
    // The preferences file may already exist for other reasons, so only a missing scale counts as
    // not saved.
    EXPECT_FALSE(preferencesFile().existsAsFile() && juce::JSON::parse(preferencesFile()).hasProperty("scale"))
        << "nothing written at once";

    pumpMessages(400);
    const auto saved = juce::JSON::parse(preferencesFile());
    EXPECT_NEAR((double)saved["scale"], expected, 1e-6);
    // The processor's state keeps its own copy as JSON text in one property, which has to be
    // parsed before the scale can be compared.
    const auto stored = juce::JSON::parse(processor->apvts.state["ui_web_config"].toString());
    EXPECT_NEAR((double)stored["scale"], expected, 1e-6);
}

TEST_F(EditorTimer, ClosingTheEditorWritesAPendingSaveAtOnce)
{
    request("initialize");
    editor->setSize(1000, 700);
    editor.reset();
    // No messages are pumped between the resize and this read, so the timer can't have written the
    // scale; destroying the editor must have done it.
    const auto saved = juce::JSON::parse(preferencesFile());
    EXPECT_NEAR((double)saved["scale"], 1000.0 / 1100.0, 1e-6);
}

TEST_F(EditorTimer, ResizeBeforeInitializeSchedulesNoSave)
{
    editor->setSize(1000, 700);
    pumpMessages(300);
    EXPECT_FALSE(preferencesFile().existsAsFile() && juce::JSON::parse(preferencesFile()).hasProperty("scale"));
}

/*
 * Plays sine, silence and noise through a whole processor and judges the sound by levels and by
 * the gain reduction that engineBank reports. runSine prepares the processor, streams a tone
 * through it block by block and returns levels taken after the engine has settled. Parameters are
 * therefore set before runSine is called, and each measurement uses a new processor so that no
 * engine state carries over. The last test drives the processor directly, because it has to change
 * parameters between blocks.
 */
#include "core/KeltoCompAudioProcessor.h"
#include "core/ParameterDescription.h"
#include "dsp/VcaEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Takes a value in the parameter's real units and normalises it. An unknown id fails the test, but
// the assertion leaves only this helper, so the caller runs on.
void setParameter(KeltoCompAudioProcessor& processor, const juce::String& id, float realValue)
{
    auto* parameter = processor.apvts.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

// The two levels are averages over the measured stretch, while the gain reduction is the reading
// after the last block.
struct Run
{
    double inputRmsDb = 0.0, outputRmsDb = 0.0;
    float gainReductionDb = 0.0f;
};

// Feeds a steady 1 kHz sine for two seconds and measures the last half second.
Run runSine(KeltoCompAudioProcessor& processor, float amplitude)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.setRateAndBufferSizeDetails(rate, block);
    processor.prepareToPlay(rate, block);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, block);
    double inSum = 0.0, outSum = 0.0;
    long measured = 0;
    // Counts samples across all blocks, so the sine's phase runs on without a jump at block
    // borders.
    long n = 0;
    // 2 * 48000 / 512 is 187.5, cut to 187 whole blocks.
    const int blocks = (int)(2.0 * rate / block);
    Run run;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
        {
            const float x =
                amplitude * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * n / rate);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        // 0.5 * 48000 / 512 is cut to 46, so blocks 141 to 186 are measured, 23552 samples in all.
        // The engine has about a second and a half to settle before that.
        const bool measuring = b >= blocks - (int)(0.5 * rate / block);
        if (measuring)
            for (int i = 0; i < block; ++i)
                inSum += (double)buffer.getSample(0, i) * buffer.getSample(0, i);

        // Works in place, so the input has to be summed before this call and the output after it.
        processor.processBlock(buffer, midi);

        if (measuring)
        {
            for (int i = 0; i < block; ++i)
                outSum += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
            measured += block;
        }
        // Overwritten on every block, which leaves the settled reading of the last one.
        run.gainReductionDb = processor.engineBank.gainReductionDb;
    }
    // The sums are of squares, so 10 * log10 of their mean is already the RMS level: a sine of
    // amplitude 0.5 gives about -9 dB.
    run.inputRmsDb = 10.0 * std::log10(inSum / (double)measured);
    run.outputRmsDb = 10.0 * std::log10(outSum / (double)measured);
    return run;
}
} // namespace

TEST(ProcessorSound, VcaReducesBySteadyStateKneeCurve)
{
    // Ratio 4 leaves the threshold unshifted; the 10 ms RMS detector of a
    // 1 kHz sine settles at the sine's RMS level.
    struct Case
    {
        float amplitude;
        float thresholdDb;
    };
    // The sines lie at about -9.0, -3.9 and -53.5 dB RMS. The first two are some 21 and 16 dB over
    // their thresholds, and the third is more than 23 dB under, where hardly any reduction is due.
    for (const auto& c : {Case{0.5f, -30.0f}, Case{0.9f, -20.0f}, Case{0.003f, -30.0f}})
    {
        KeltoCompAudioProcessor processor;
        setParameter(processor, "mode", 1.0f);
        setParameter(processor, "vca_threshold", c.thresholdDb);
        setParameter(processor, "vca_ratio", 4.0f);
        const auto run = runSine(processor, c.amplitude);

        // The RMS of a sine is its amplitude divided by the square root of two.
        const float level = 20.0f * std::log10(c.amplitude / std::sqrt(2.0f));
        const float expected = dsp_engines::vcaKneeGain(level, c.thresholdDb, 4.0f);
        EXPECT_NEAR(run.gainReductionDb, expected, 0.3f) << c.amplitude;
        // The output falls by the reduction; the colour adds at most a few tenths.
        EXPECT_NEAR(run.inputRmsDb - run.outputRmsDb, expected, 0.4) << c.amplitude;
    }
}

TEST(ProcessorSound, EveryModeCompressesLoudAndLeavesQuietAlone)
{
    struct Case
    {
        int mode;
        std::vector<std::pair<const char*, float>> setting;
        float minimumLoudReductionDb;
    };
    // Each mode gets settings that make it work hard on the loud tone. The vox_gate of -80 lies
    // below the quiet tone, which is at about -73.5 dB RMS.
    const Case cases[] = {
        {0, {{"vox_comp", -18.0f}, {"vox_gate", -80.0f}}, 3.0f},
        {1, {{"vca_threshold", -30.0f}, {"vca_ratio", 8.0f}}, 10.0f},
        {2, {{"fet_input", 36.0f}, {"fet_ratio", 1.0f}}, 3.0f},
        {3, {{"opto_peak_reduction", 80.0f}}, 3.0f},
    };

    for (const auto& c : cases)
    {
        float reduction[2] = {};
        int k = 0;
        // The loud tone comes first, so reduction[0] belongs to it and reduction[1] to the quiet
        // one.
        for (float amplitude : {0.7f, 0.0003f})
        {
            // A new processor for each tone keeps the loud run's reduction out of the quiet
            // reading.
            KeltoCompAudioProcessor processor;
            setParameter(processor, "mode", (float)c.mode);
            for (const auto& [id, value] : c.setting)
                setParameter(processor, id, value);
            const auto run = runSine(processor, amplitude);
            EXPECT_TRUE(std::isfinite(run.outputRmsDb)) << c.mode;
            reduction[k++] = run.gainReductionDb;
        }
        EXPECT_GT(reduction[0], c.minimumLoudReductionDb) << "mode " << c.mode;
        EXPECT_LT(reduction[1], 0.5f) << "mode " << c.mode;
    }
}

TEST(ProcessorSound, StaysFiniteThroughSilenceNoiseAndParameterJumps)
{
    // Each mode: long silence, full-scale noise, then random jumps of every
    // parameter at every block. Output must stay finite and bounded.
    for (int mode = 0; mode < 4; ++mode)
    {
        KeltoCompAudioProcessor processor;
        processor.setRateAndBufferSizeDetails(48000.0, 480);
        setParameter(processor, "mode", (float)mode);
        processor.prepareToPlay(48000.0, 480);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, 480);
        // A fixed seed for each mode makes a failing run repeatable.
        juce::Random random(1234 + mode);

        // Looks at the block as the last process call left it. A failed assertion returns from
        // this lambda only, so the loops around it go on.
        auto checkFinite = [&](const char* phase)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                {
                    const float y = buffer.getSample(c, i);
                    ASSERT_TRUE(std::isfinite(y)) << "mode " << mode << " " << phase;
                    ASSERT_LT(std::abs(y), 1000.0f) << "mode " << mode << " " << phase;
                }
        };

        // 480 samples at 48 kHz are 10 ms, so 100 blocks make one second. Only the last silent
        // block is checked.
        for (int b = 0; b < 100 * 60; ++b) // one minute of silence
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
        }
        checkFinite("silence");
        EXPECT_LE(processor.engineBank.gainReductionDb, 0.01f) << mode;

        for (int b = 0; b < 1000; ++b)
        {
            // Maps nextFloat's range of 0 to 1 onto -1 to 1, with independent noise in each
            // channel.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                    buffer.setSample(c, i, 2.0f * random.nextFloat() - 1.0f);
            processor.processBlock(buffer, midi);
            checkFinite("noise");
        }

        for (int b = 0; b < 1000; ++b)
        {
            // mode stays fixed so that the failure message names the engine at work, and
            // global_bypass stays off so that the engine is not skipped. The ids are wrapped in
            // juce::String because comparing plain char pointers would compare addresses.
            for (const char* id : ParameterIds::all)
                if (juce::String(id) != "mode" && juce::String(id) != "global_bypass")
                    processor.apvts.getParameter(id)->setValueNotifyingHost(random.nextFloat());
            // Every seventh block is silent, so the engines also meet sudden stops and starts
            // while their parameters jump.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                    buffer.setSample(c, i, (b % 7 == 0 ? 0.0f : 1.0f) * (2.0f * random.nextFloat() - 1.0f));
            processor.processBlock(buffer, midi);
            checkFinite("jumps");
        }

        // Back to silence: the engines recover to no reduction.
        for (const char* id : ParameterIds::all)
            if (juce::String(id) != "mode")
            {
                auto* p = processor.apvts.getParameter(id);
                p->setValueNotifyingHost(p->getDefaultValue());
            }
        // Twenty seconds of silence give slow releases time to run out before the reduction is
        // read.
        for (int b = 0; b < 100 * 20; ++b)
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
        }
        checkFinite("recovery");
        EXPECT_LT(processor.engineBank.gainReductionDb, 0.5f) << mode;
    }
}

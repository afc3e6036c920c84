/*
 * Builds a two-second stereo loop once, then plays it from a worker thread that start() launches
 * and stop() joins. The atomic keepRunning flag is how the controlling thread ends the loop. The
 * plug-in instance is held by reference and must outlive the feeder.
 */
#include "AudioFeeder.h"

#include "TestSignal.h"

#include <chrono>
#include <cmath>

namespace kelto_host
{
namespace
{
constexpr int channels = 2;
constexpr double programmeSeconds = 2.0;
constexpr double beatSeconds = 0.25;
constexpr float peakAmplitude = 0.5f; // about -6 dBFS, loud enough to be compressed
constexpr float noiseShare = 0.3f;

// A beat of tone-plus-noise hits with decaying envelopes, then a sustained
// quieter half: level changes that a compressor and its meters react to.
juce::AudioBuffer<float> makeProgramme(double sampleRate)
{
    const int samples = (int)(programmeSeconds * sampleRate);
    auto buffer = makeNoise(channels, samples, noiseShare, 7);
    for (int c = 0; c < channels; ++c)
    {
        auto* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i)
        {
            const double t = i / sampleRate;
            const double beatPhase = std::fmod(t, beatSeconds) / beatSeconds;
            // In the first second the envelope falls from 1 to about 0.02 within each
            // quarter-second beat, giving four hits; after that it holds at 0.35.
            const double envelope = t < programmeSeconds / 2 ? std::exp(-4.0 * beatPhase) : 0.35;
            const double tone = std::sin(2.0 * juce::MathConstants<double>::pi * (c == 0 ? 110.0 : 165.0) * t) +
                                0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 880.0 * t);
            // Here data[i] still holds the noise, within 0.3. The tone peaks at 1.5 at most, so
            // dividing and scaling bounds it by 0.7, and the sum stays within peakAmplitude.
            data[i] = (float)(peakAmplitude * envelope * (tone / 1.5 * (1.0 - noiseShare) + data[i]));
        }
    }
    return buffer;
}
} // namespace

AudioFeeder::AudioFeeder(juce::AudioPluginInstance& pluginInstance, double rate, int samplesPerBlock)
    : instance(pluginInstance), sampleRate(rate), blockSize(samplesPerBlock), programme(makeProgramme(rate))
{
}

AudioFeeder::~AudioFeeder()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    stop();
}

void AudioFeeder::start()
{
    if (thread.joinable())
        return;
    // Must be set before the thread starts, or run() could read false and end at once.
    keepRunning = true;
    thread = std::thread([this] { run(); });
}

void AudioFeeder::stop()
{
    keepRunning = false;
    if (thread.joinable())
        thread.join();
}

void AudioFeeder::run()
{
    using clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(blockSize / sampleRate));
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    auto due = clock::now();
    while (keepRunning)
    {
        // The programme is copied in afresh for each block because processBlock overwrites it with
        // output. The position wraps mid-block if need be, so the loop length need not be a
        // multiple of blockSize.
        for (int i = 0; i < blockSize; ++i, position = (position + 1) % programme.getNumSamples())
            for (int c = 0; c < channels; ++c)
                block.setSample(c, i, programme.getSample(c, position));
        instance.processBlock(block, midi);
        midi.clear();
        // Deadlines advance in fixed steps, 512 samples at 48000 Hz being about 10.7 ms, so delays
        // do not add up. After a late block the next ones run without sleeping until the schedule
        // is met.
        due += blockDuration;
        std::this_thread::sleep_until(due);
    }
}
} // namespace kelto_host

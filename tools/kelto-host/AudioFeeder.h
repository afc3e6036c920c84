#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace kelto_host
{
// Plays a looping test programme through a plug-in instance on a thread of
// its own, block by block at the pace of real time, as a DAW's audio thread
// does while the transport runs.
class AudioFeeder
{
public:
    AudioFeeder(juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
    ~AudioFeeder();

    // Message thread: starts feeding (nothing when already running) and stops,
    // returning once the last block has been processed.
    void start();
    void stop();
    bool isRunning() const { return thread.joinable(); }

private:
    void run();

    juce::AudioPluginInstance& instance;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> programme;
    std::atomic<bool> keepRunning{false};
    std::thread thread;
};
} // namespace kelto_host

/*
 * Generates repeatable audio and measures it. The generators fill a new buffer channel by channel;
 * measureLevels gathers peak and squares in one pass and converts both through toDb.
 */
#include "TestSignal.h"

#include <cmath>

namespace kelto_host
{
namespace
{
constexpr float levelFloorDb = -100.0f;

float toDb(double linear)
{
    // Zero would give minus infinity, so it takes the floor. NaN also fails the comparison and
    // reads as -100 dB, which is why allFinite is a separate question.
    return linear > 0.0 ? juce::jmax(levelFloorDb, (float)(20.0 * std::log10(linear))) : levelFloorDb;
}
} // namespace

juce::AudioBuffer<float> makeTestSignal(int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    const float quiet = juce::Decibels::decibelsToGain(-30.0f);
    const float loud = juce::Decibels::decibelsToGain(-3.0f);

    for (int c = 0; c < channels; ++c)
    {
        const double hz = c == 0 ? 440.0 : 550.0;
        auto* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i)
        {
            // An odd count gives the extra sample to the loud part: 5 samples are 2 quiet and 3
            // loud.
            const float gain = i < samples / 2 ? quiet : loud;
            data[i] = gain * (float)std::sin(juce::MathConstants<double>::twoPi * hz * i / sampleRate);
        }
    }
    return buffer;
}

juce::AudioBuffer<float> makeNoise(int channels, int samples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    // One generator runs on through the channels, so they get different stretches of its sequence.
    juce::Random random(seed);
    for (int c = 0; c < channels; ++c)
    {
        auto* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i)
            data[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
    }
    return buffer;
}

Levels measureLevels(const juce::AudioBuffer<float>& buffer)
{
    double peak = 0.0, sumOfSquares = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer(c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            peak = juce::jmax(peak, (double)std::abs(data[i]));
            sumOfSquares += (double)data[i] * data[i];
        }
    }

    // An empty buffer has a count of 0 and must skip the division. Samples 0.5 and -0.5 give a
    // mean square of 0.25 and an RMS of 0.5, about -6 dB.
    const auto count = (double)buffer.getNumChannels() * buffer.getNumSamples();
    return {toDb(peak), toDb(count > 0.0 ? std::sqrt(sumOfSquares / count) : 0.0)};
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}
} // namespace kelto_host

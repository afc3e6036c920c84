#pragma once

#include "listen/ListenCapture.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

// Synthetic captures with known content for the listening analysis tests.
namespace captures
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

inline std::size_t lengthOf(double seconds, double fs = rate)
{
    return (std::size_t)std::llround(seconds * fs);
}

// A channel of the given length whose sample i is at(i / fs).
inline std::vector<float> signal(std::size_t length, double fs, const std::function<double(double)>& at)
{
    std::vector<float> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = (float)at((double)i / fs);
    return out;
}

inline std::vector<float> sine(double hz, double amplitude, std::size_t length, double fs = rate)
{
    return signal(length, fs, [=](double t) { return amplitude * std::sin(twoPi * hz * t); });
}

// Uniform white noise in -amplitude .. amplitude, reproducible by seed.
inline std::vector<float> noise(double amplitude, std::size_t length, int seed)
{
    juce::Random random(seed);
    std::vector<float> out(length);
    for (auto& x : out)
        x = (float)(amplitude * (2.0 * random.nextDouble() - 1.0));
    return out;
}

inline std::vector<float> silence(std::size_t length)
{
    return std::vector<float>(length, 0.0f);
}

// a + b, sample by sample (b may be shorter).
inline std::vector<float> plus(std::vector<float> a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

// x with each sample scaled by gain(i / fs).
inline std::vector<float> shaped(std::vector<float> x, double fs, const std::function<double(double)>& gain)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float)(x[i] * gain((double)i / fs));
    return x;
}

inline ai::ListenCapture make(std::vector<float> mid, std::vector<float> side, double fs = rate)
{
    ai::ListenCapture capture;
    capture.mid = std::move(mid);
    capture.side = std::move(side);
    capture.sampleRate = fs;
    return capture;
}

inline ai::ListenCapture mono(std::vector<float> mid, double fs = rate)
{
    const std::size_t n = mid.size();
    return make(std::move(mid), silence(n), fs);
}

// Hits every period seconds, starting at first: each one noise (or a tone of
// toneHz when given) at full amplitude, decaying by exp(-t / decaySeconds) over
// lengthSeconds, silent in between.
inline std::vector<float> hits(double seconds, double first, double period, double decaySeconds,
                               double lengthSeconds, double toneHz = 0.0, int seed = 7, double fs = rate)
{
    const std::size_t n = lengthOf(seconds, fs);
    std::vector<float> source = toneHz > 0.0 ? sine(toneHz, 0.9, n, fs) : noise(0.9, n, seed);
    return shaped(std::move(source), fs,
                  [=](double t)
                  {
                      if (t < first)
                          return 0.0;
                      const double since = std::fmod(t - first, period);
                      return since < lengthSeconds ? std::exp(-since / decaySeconds) : 0.0;
                  });
}

// A sustained harmonic tone: partials k = 1 .. count of f0 with amplitude
// amplitude / k^tilt, and a slow vibrato of the given depth in Hz.
inline std::vector<float> harmonicTone(double f0, int count, double tilt, double amplitude, std::size_t length,
                                       double vibratoHz = 0.0, double fs = rate)
{
    std::vector<float> out(length, 0.0f);
    for (int k = 1; k <= count; ++k)
    {
        const double a = amplitude / std::pow((double)k, tilt);
        double phase = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double t = (double)i / fs;
            const double f = k * (f0 + vibratoHz * std::sin(twoPi * 5.0 * t));
            phase += twoPi * f / fs;
            out[i] += (float)(a * std::sin(phase));
        }
    }
    return out;
}

// Material that keeps a compressor busy: bursts of burstSeconds, each a tone
// pair and noise at a random level between loudestDb - 37 and loudestDb, with
// a different balance per channel; as mid and side.
inline ai::ListenCapture programme(double seconds, int seed = 2104, double fs = rate, double loudestDb = -3.0,
                                   double burstSeconds = 0.05)
{
    const std::size_t n = lengthOf(seconds, fs);
    const auto burst = std::max<std::size_t>(1, lengthOf(burstSeconds, fs));
    juce::Random random(seed);
    std::vector<float> mid(n), side(n);
    double amplitude = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i % burst == 0)
            amplitude = std::pow(10.0, (loudestDb - 37.0 * random.nextDouble()) / 20.0);
        const double t = (double)i / fs;
        const double a = std::sin(twoPi * 180.0 * t), b = std::sin(twoPi * 2210.0 * t);
        const double left = amplitude * (0.6 * a + 0.2 * b + 0.2 * (2.0 * random.nextDouble() - 1.0));
        const double right = amplitude * (0.3 * a + 0.5 * b + 0.2 * (2.0 * random.nextDouble() - 1.0));
        mid[i] = (float)(0.5 * (left + right));
        side[i] = (float)(0.5 * (left - right));
    }
    return make(std::move(mid), std::move(side), fs);
}
} // namespace captures

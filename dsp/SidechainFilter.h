#pragma once

namespace dsp_engines
{

// Second-order filter coefficients with a0 normalised to 1. The engines keep
// them in their own precision (float, or double in the Opto engine).
template <typename T> struct BiquadCoefficientsT
{
    T b0 = 1;
    T b1 = 0;
    T b2 = 0;
    T a1 = 0;
    T a2 = 0;

    // Pass-through: the output equals the input and the state stays at 0.
    static constexpr BiquadCoefficientsT identity() noexcept { return {}; }

    template <typename U> constexpr BiquadCoefficientsT<U> as() const noexcept
    {
        return {static_cast<U>(b0), static_cast<U>(b1), static_cast<U>(b2), static_cast<U>(a1),
                static_cast<U>(a2)};
    }
};

using BiquadCoefficients = BiquadCoefficientsT<float>;
using BiquadCoefficientsD = BiquadCoefficientsT<double>;

// How the Q = 1/sqrt 2 divisor is obtained. The VCA and general engines use the
// decimal constant, the FET and Opto engines sqrt(2.0) at run time; the two
// can differ in the last bit of the design.
enum class SqrtTwo
{
    decimalConstant,
    computed
};

// Butterworth high-pass for the level detectors (audio-EQ-cookbook design,
// always computed in double). The corner is clamped to 10 Hz .. 0.45 fs (a NaN
// corner counts as 10 Hz); a sample rate that is not positive gives the
// identity coefficients. A float corner gives float coefficients (VCA, FET,
// general engines), a double corner double ones (Opto engine).
BiquadCoefficients designSidechainHighPass(float cornerHz, double sampleRate,
                                           SqrtTwo root = SqrtTwo::decimalConstant) noexcept;
BiquadCoefficientsD designSidechainHighPass(double cornerHz, double sampleRate,
                                            SqrtTwo root = SqrtTwo::decimalConstant) noexcept;

// One transposed direct form II step; z1 and z2 are the channel's state words.
template <typename T> inline T processBiquad(T x, T& z1, T& z2, const BiquadCoefficientsT<T>& c) noexcept
{
    const T y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
}

} // namespace dsp_engines

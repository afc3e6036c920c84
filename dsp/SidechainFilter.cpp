/*
 * Turns a corner frequency and sample rate into high-pass biquad coefficients; the float overload
 * narrows the double design, so both share one formula.
 */
#include "dsp/SidechainFilter.h"

#include <cmath>

namespace dsp_engines
{

BiquadCoefficientsD designSidechainHighPass(double cornerHz, double sampleRate, SqrtTwo root) noexcept
{
    // Written as a negation so that a NaN sample rate is refused too.
    if (!(sampleRate > 0.0))
        return BiquadCoefficientsD::identity();

    const double maxCorner = 0.45 * sampleRate;
    double f = cornerHz;
    if (f > maxCorner)
        f = maxCorner;
    else if (f < 10.0 || std::isnan(f)) // a NaN corner would poison the detector for good
        f = 10.0;

    const double sqrtTwo = root == SqrtTwo::computed ? std::sqrt(2.0) : 1.414213562373095;
    const double w0 = 2.0 * 3.14159265358979323846 * f / sampleRate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / sqrtTwo;

    const double a0 = 1.0 + alpha;
    BiquadCoefficientsD k;
    // b0 + b1 + b2 comes to 0 before rounding, so a constant offset does not reach the detector.
    k.b0 = (1.0 + c) / 2.0 / a0;
    k.b1 = -(1.0 + c) / a0;
    k.b2 = k.b0;
    k.a1 = -2.0 * c / a0;
    k.a2 = (1.0 - alpha) / a0;
    return k;
}

BiquadCoefficients designSidechainHighPass(float cornerHz, double sampleRate, SqrtTwo root) noexcept
{
    return designSidechainHighPass(static_cast<double>(cornerHz), sampleRate, root).as<float>();
}

} // namespace dsp_engines

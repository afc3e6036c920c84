/*
 * Checks the array versions of exp and log in vector_math, for double and float, against the
 * standard library and against themselves. The accuracy tests build a list of arguments, run the
 * array function over the whole list in one call and hold the worst error to 2 ulps. The remaining
 * tests ask for exact results at 0 and 1, and for bits that do not change with an element's place
 * in the array.
 */
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Distance in units in the last place between two finite values of one sign.
template <typename T> double ulps(T actual, T expected)
{
    // Equal values return before the division, which settles an exact 0. Any other result against
    // an expected 0 is divided by the smallest subnormal and so counts as a huge error.
    if (actual == expected)
        return 0.0;
    const T spacing = std::nextafter(std::abs(expected), std::numeric_limits<T>::infinity()) - std::abs(expected);
    return std::abs((double)actual - (double)expected) / (double)spacing;
}

// Arguments spread geometrically over a range, with both signs when asked.
template <typename T> std::vector<T> spread(double from, double to, int count, bool bothSigns)
{
    std::vector<T> values;
    for (int i = 0; i < count; ++i)
    {
        // The exponent runs from 0 to 1 in count - 1 equal steps, so count must be at least 2:
        // from 1 to 100 with count 3 gives 1, 10, 100.
        const T v = (T)(from * std::pow(to / from, (double)i / (count - 1)));
        values.push_back(v);
        if (bothSigns)
            values.push_back(-v);
    }
    return values;
}

template <typename T, typename Function, typename Reference>
double worstUlps(const std::vector<T>& x, Function function, Reference reference)
{
    std::vector<T> y(x.size());
    function(x.data(), y.data(), (int)x.size());
    double worst = 0.0;
    // The reference is rounded to T before the comparison. The float tests compute it in double,
    // so nearly the whole 2 ulp allowance is left to the function under test.
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, ulps(y[i], (T)reference(x[i])));
    return worst;
}
} // namespace

TEST(VectorMath, DoubleExpAndLogStayWithinTwoUlps)
{
    // Stopping at 700 keeps the results normal numbers: exp(700) is about 1e304 and exp(-700)
    // about 1e-304.
    const auto exponents = spread<double>(1e-12, 700.0, 40001, true);
    EXPECT_LE(worstUlps(exponents, [](const double* x, double* y, int n) { vector_math::exp(x, y, n); },
                        [](double v) { return std::exp(v); }),
              2.0);

    const auto positives = spread<double>(1e-300, 1e300, 40001, false);
    EXPECT_LE(worstUlps(positives, [](const double* x, double* y, int n) { vector_math::log(x, y, n); },
                        [](double v) { return std::log(v); }),
              2.0);

    // Near 1 the logarithm is small; relative accuracy must hold there too.
    std::vector<double> nearOne;
    // Covers 0.9998 to 1.0002, including exactly 1, where only an exact 0 passes.
    for (int i = -2000; i <= 2000; ++i)
        nearOne.push_back(1.0 + i * 1e-7);
    EXPECT_LE(worstUlps(nearOne, [](const double* x, double* y, int n) { vector_math::log(x, y, n); },
                        [](double v) { return std::log(v); }),
              2.0);
}

TEST(VectorMath, FloatExpAndLogStayWithinTwoUlps)
{
    // The same consideration in float: exp(-87) is about 1.6e-38, just above the smallest normal
    // float of about 1.2e-38.
    const auto exponents = spread<float>(1e-8, 87.0, 40001, true);
    EXPECT_LE(worstUlps(exponents, [](const float* x, float* y, int n) { vector_math::exp(x, y, n); },
                        [](float v) { return std::exp((double)v); }),
              2.0);

    const auto positives = spread<float>(1e-37, 1e37, 40001, false);
    EXPECT_LE(worstUlps(positives, [](const float* x, float* y, int n) { vector_math::log(x, y, n); },
                        [](float v) { return std::log((double)v); }),
              2.0);

    std::vector<float> nearOne;
    for (int i = -2000; i <= 2000; ++i)
        nearOne.push_back(1.0f + (float)i * 1e-5f);
    EXPECT_LE(worstUlps(nearOne, [](const float* x, float* y, int n) { vector_math::log(x, y, n); },
                        [](float v) { return std::log((double)v); }),
              2.0);
}

TEST(VectorMath, UnitValuesAreExact)
{
    // exp(0) = 1 and log(1) = 0 exactly, in every lane and in a partial last vector.
    double zeros[3] = {0.0, 0.0, 0.0}, ones[3] = {1.0, 1.0, 1.0}, out[3];
    vector_math::exp(zeros, out, 3);
    for (double v : out)
        EXPECT_EQ(v, 1.0);
    vector_math::log(ones, out, 3);
    for (double v : out)
        EXPECT_EQ(v, 0.0);

    float zerosF[5] = {}, onesF[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, outF[5];
    vector_math::exp(zerosF, outF, 5);
    for (float v : outF)
        EXPECT_EQ(v, 1.0f);
    vector_math::log(onesF, outF, 5);
    for (float v : outF)
        EXPECT_EQ(v, 0.0f);
}

TEST(VectorMath, ResultDoesNotDependOnThePositionInTheArray)
{
    // The same value gives the same bits whether it sits in a full vector or in the tail.
    std::vector<double> x;
    for (int i = 0; i < 7; ++i)
        x.push_back(-0.37 * (i + 1));
    std::vector<double> whole(x.size());
    vector_math::exp(x.data(), whole.data(), (int)x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double single = 0.0;
        vector_math::exp(&x[i], &single, 1);
        // memcmp is stricter than ==, since it also tells 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(&single, &whole[i], sizeof(double)), 0) << i;
    }

    std::vector<float> xf;
    // The arguments run from 0.19 to 1.33, on both sides of 1, so the logarithms take both signs.
    for (int i = 0; i < 7; ++i)
        xf.push_back(0.19f * (float)(i + 1));
    std::vector<float> wholeF(xf.size());
    vector_math::log(xf.data(), wholeF.data(), (int)xf.size());
    for (size_t i = 0; i < xf.size(); ++i)
    {
        float single = 0.0f;
        vector_math::log(&xf[i], &single, 1);
        EXPECT_EQ(std::memcmp(&single, &wholeF[i], sizeof(float)), 0) << i;
    }
}

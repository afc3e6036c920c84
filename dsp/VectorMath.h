#pragma once

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define KELTO_VECTOR_MATH_SSE2 1
#endif

// Natural exponential and logarithm over several values at once, for passes
// that convert a whole chunk of levels or gains: two doubles or four floats
// per SSE2 vector (the x86-64 baseline), plain library calls elsewhere.
// Range reduction to a power of two and a rational (double) or polynomial
// (float) approximation keep them within about two ulps of the library
// functions for the arguments the engines pass: exp for |x| up to 700
// (double) or 87 (float), log for positive normal numbers.
namespace vector_math
{
#if KELTO_VECTOR_MATH_SSE2
namespace detail
{
inline __m128d polynomial(__m128d x, const double* c, int degree) noexcept
{
    __m128d y = _mm_set1_pd(c[0]);
    for (int i = 1; i <= degree; ++i)
        y = _mm_add_pd(_mm_mul_pd(y, x), _mm_set1_pd(c[i]));
    return y;
}

inline __m128 polynomial(__m128 x, const float* c, int degree) noexcept
{
    __m128 y = _mm_set1_ps(c[0]);
    for (int i = 1; i <= degree; ++i)
        y = _mm_add_ps(_mm_mul_ps(y, x), _mm_set1_ps(c[i]));
    return y;
}

// ln 2 split so that n times the high part is exact for the exponents used.
constexpr double ln2HighD = 6.93145751953125e-1;
constexpr double ln2LowD = 1.42860682030941723212e-6;
constexpr float ln2HighF = 0.693359375f;
constexpr float ln2LowF = -2.12194440e-4f;
constexpr double log2e = 1.4426950408889634073599;
constexpr double sqrtHalf = 0.70710678118654752440;

// exp(r) = 1 + 2 r P(r^2) / (Q(r^2) - r P(r^2)) on |r| <= ln 2 / 2.
constexpr double expP[] = {1.26177193074810590878e-4, 3.02994407707441961300e-2, 9.99999999999999999910e-1};
constexpr double expQ[] = {3.00198505138664455042e-6, 2.52448340349684104192e-3, 2.27265548208155028766e-1,
                           2.00000000000000000009e0};

// log(1 + x) = x - x^2 / 2 + x^3 P(x) / Q(x) on sqrt(1/2) - 1 <= x < sqrt(2) - 1.
constexpr double logP[] = {1.01875663804580931796e-4, 4.97494994976747001425e-1, 4.70579119878881725854e0,
                           1.44989225341610930846e1,  1.79368678507819816313e1,  7.70838733755885391666e0};
constexpr double logQ[] = {1.0,
                           1.12873587189167450590e1,
                           4.52279145837532221105e1,
                           8.29875266912776603211e1,
                           7.11544750618563894466e1,
                           2.31251620126765340583e1};

constexpr float expPF[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                           4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};
constexpr float logPF[] = {7.0376836292e-2f,  -1.1514610310e-1f, 1.1676998740e-1f,
                           -1.2420140846e-1f, 1.4249322787e-1f,  -1.6668057665e-1f,
                           2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f};
} // namespace detail

// e^x in both lanes.
inline __m128d exp(__m128d x) noexcept
{
    using namespace detail;
    x = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(-700.0)), _mm_set1_pd(700.0));
    const __m128i n32 = _mm_cvtpd_epi32(_mm_mul_pd(x, _mm_set1_pd(log2e))); // rounds to nearest
    const __m128d n = _mm_cvtepi32_pd(n32);
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(ln2HighD)));
    r = _mm_sub_pd(r, _mm_mul_pd(n, _mm_set1_pd(ln2LowD)));
    const __m128d rr = _mm_mul_pd(r, r);
    const __m128d p = _mm_mul_pd(r, polynomial(rr, expP, 2));
    const __m128d q = polynomial(rr, expQ, 3);
    const __m128d er =
        _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(2.0), _mm_div_pd(p, _mm_sub_pd(q, p))));
    // 2^n from the exponent field.
    const __m128i biased = _mm_add_epi32(n32, _mm_set1_epi32(1023));
    const __m128i scale = _mm_slli_epi64(_mm_unpacklo_epi32(biased, _mm_setzero_si128()), 52);
    return _mm_mul_pd(er, _mm_castsi128_pd(scale));
}

// Natural logarithm in both lanes, for positive normal numbers.
inline __m128d log(__m128d x) noexcept
{
    using namespace detail;
    const __m128i bits = _mm_castpd_si128(x);
    // x = m 2^e with m in [0.5, 1).
    const __m128i exponent = _mm_sub_epi32(_mm_srli_epi64(bits, 52), _mm_set1_epi32(1022));
    __m128d e = _mm_cvtepi32_pd(_mm_shuffle_epi32(exponent, _MM_SHUFFLE(3, 1, 2, 0)));
    const __m128i mantissaMask = _mm_set1_epi64x(0x000fffffffffffffLL);
    const __m128i half = _mm_set1_epi64x(0x3fe0000000000000LL);
    __m128d m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissaMask), half));
    // Below sqrt(1/2) the mantissa is doubled and the exponent lowered: m - 1 in [sqrt(1/2) - 1, sqrt(2) - 1).
    const __m128d low = _mm_cmplt_pd(m, _mm_set1_pd(sqrtHalf));
    e = _mm_sub_pd(e, _mm_and_pd(low, _mm_set1_pd(1.0)));
    const __m128d f = _mm_sub_pd(_mm_add_pd(m, _mm_and_pd(low, m)), _mm_set1_pd(1.0));

    const __m128d ff = _mm_mul_pd(f, f);
    const __m128d ratio = _mm_div_pd(polynomial(f, logP, 5), polynomial(f, logQ, 5));
    __m128d y = _mm_mul_pd(_mm_mul_pd(f, ff), ratio);
    y = _mm_sub_pd(y, _mm_mul_pd(e, _mm_set1_pd(2.121944400546905827679e-4)));
    y = _mm_sub_pd(y, _mm_mul_pd(ff, _mm_set1_pd(0.5)));
    return _mm_add_pd(_mm_add_pd(f, y), _mm_mul_pd(e, _mm_set1_pd(0.693359375)));
}

// e^x in all four lanes.
inline __m128 exp(__m128 x) noexcept
{
    using namespace detail;
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-87.0f)), _mm_set1_ps(87.0f));
    const __m128i n32 = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps((float)log2e)));
    const __m128 n = _mm_cvtepi32_ps(n32);
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(ln2HighF)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(ln2LowF)));
    const __m128 rr = _mm_mul_ps(r, r);
    const __m128 er =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(polynomial(r, expPF, 5), rr), r), _mm_set1_ps(1.0f));
    const __m128i scale = _mm_slli_epi32(_mm_add_epi32(n32, _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(er, _mm_castsi128_ps(scale));
}

// Natural logarithm in all four lanes, for positive normal numbers.
inline __m128 log(__m128 x) noexcept
{
    using namespace detail;
    const __m128i bits = _mm_castps_si128(x);
    __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
    const __m128 m = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f000000)));
    const __m128 low = _mm_cmplt_ps(m, _mm_set1_ps((float)sqrtHalf));
    e = _mm_sub_ps(e, _mm_and_ps(low, _mm_set1_ps(1.0f)));
    const __m128 f = _mm_sub_ps(_mm_add_ps(m, _mm_and_ps(low, m)), _mm_set1_ps(1.0f));

    const __m128 ff = _mm_mul_ps(f, f);
    __m128 y = _mm_mul_ps(_mm_mul_ps(polynomial(f, logPF, 8), f), ff);
    y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(ln2LowF)));
    y = _mm_sub_ps(y, _mm_mul_ps(ff, _mm_set1_ps(0.5f)));
    return _mm_add_ps(_mm_add_ps(f, y), _mm_mul_ps(e, _mm_set1_ps(ln2HighF)));
}
#endif

#if KELTO_VECTOR_MATH_SSE2
namespace detail
{
// Applies a vector function to n values; the last partial vector goes
// through the same function, so a value's result never depends on where
// it falls in the array.
inline __m128d load(const double* p) noexcept
{
    return _mm_loadu_pd(p);
}
inline __m128 load(const float* p) noexcept
{
    return _mm_loadu_ps(p);
}
inline void store(double* p, __m128d v) noexcept
{
    _mm_storeu_pd(p, v);
}
inline void store(float* p, __m128 v) noexcept
{
    _mm_storeu_ps(p, v);
}

template <typename T, typename Function> inline void overArray(const T* x, T* y, int n, Function function) noexcept
{
    constexpr int lanes = (int)(16 / sizeof(T));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        store(y + i, function(load(x + i)));
    if (i < n)
    {
        T in[lanes] = {}, out[lanes];
        for (int j = 0; j < lanes; ++j)
            in[j] = i + j < n ? x[i + j] : x[i];
        store(out, function(load(in)));
        for (int j = 0; i + j < n; ++j)
            y[i + j] = out[j];
    }
}
} // namespace detail
#endif

// y[i] = e^x[i] for i < n; x and y may be the same array.
inline void exp(const double* x, double* y, int n) noexcept
{
#if KELTO_VECTOR_MATH_SSE2
    detail::overArray(x, y, n, [](__m128d v) { return exp(v); });
#else
    for (int i = 0; i < n; ++i)
        y[i] = std::exp(x[i]);
#endif
}

// y[i] = ln x[i] for i < n, x[i] positive and normal; x and y may be the same array.
inline void log(const double* x, double* y, int n) noexcept
{
#if KELTO_VECTOR_MATH_SSE2
    detail::overArray(x, y, n, [](__m128d v) { return log(v); });
#else
    for (int i = 0; i < n; ++i)
        y[i] = std::log(x[i]);
#endif
}

inline void exp(const float* x, float* y, int n) noexcept
{
#if KELTO_VECTOR_MATH_SSE2
    detail::overArray(x, y, n, [](__m128 v) { return exp(v); });
#else
    for (int i = 0; i < n; ++i)
        y[i] = std::exp(x[i]);
#endif
}

inline void log(const float* x, float* y, int n) noexcept
{
#if KELTO_VECTOR_MATH_SSE2
    detail::overArray(x, y, n, [](__m128 v) { return log(v); });
#else
    for (int i = 0; i < n; ++i)
        y[i] = std::log(x[i]);
#endif
}
} // namespace vector_math

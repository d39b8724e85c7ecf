#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Branch-free float math that the compiler vectorises, for the processors'
// per-sample loops. Bounds, against the exactly rounded result:
//   exp, expInRange   within 1 ulp             (-87 <= x <= 88)
//   log               within 2 ulp of |log x|  (positive normal x)
//   tanh              within 6 ulp, 4 for |x| < 2
//   pow               within 1 ulp, and exactly rounded but for values within
//                     1e-9 of a halfway point (x >= 0, 1/16 <= p <= 16)
//   pNormSoftClip     within 2 ulp of v / (1 + |v|^p)^(1/p) (1 <= p <= 16)
// pow works in double precision inside, so that a large |p log x| does not
// magnify the rounding of the log; the tests hold every bound against libm.
#if defined(__GNUC__)
#define QUIRO_FAST_MATH_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
#define QUIRO_FAST_MATH_INLINE __forceinline
#else
#define QUIRO_FAST_MATH_INLINE inline
#endif

// Every function is forced inline: a call inside a sample loop would stop
// the loop from vectorising.
namespace QuiroFastMath
{
QUIRO_FAST_MATH_INLINE float roundToNearest (float x) noexcept
{
    constexpr float magic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    return (x + magic) - magic;
}

// exp for -87 <= x <= 88, without the clamp that keeps scalar loops branch-free.
QUIRO_FAST_MATH_INLINE float expInRange (float x) noexcept
{
    const float n = roundToNearest (x * 1.44269504088896341f);
    float r = x - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;

    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float y = p * (r * r) + r + 1.0f;

    const std::int32_t bits = (static_cast<std::int32_t> (n) + 127) * (1 << 23);
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return y * scale;
}

// Inputs below -87 give about 1.6e-38 rather than 0.
QUIRO_FAST_MATH_INLINE float exp (float x) noexcept
{
    return expInRange (std::min (std::max (x, -87.0f), 88.0f));
}

// Natural log of a positive, normal, finite x.
QUIRO_FAST_MATH_INLINE float log (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto exponent = static_cast<std::int32_t> ((bits >> 23) & 0xffu) - 126;
    bits = (bits & 0x807fffffu) | 0x3f000000u; // mantissa scaled to [0.5, 1)
    float m;
    std::memcpy (&m, &bits, sizeof (m));

    const bool belowSqrtHalf = m < 0.707106781186547524f;
    const float e = static_cast<float> (exponent) - (belowSqrtHalf ? 1.0f : 0.0f);
    m = (belowSqrtHalf ? m + m : m) - 1.0f;
    const float z = m * m;

    float y = 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    y += -2.12194440e-4f * e;
    y += -0.5f * z;
    return (m + y) + 0.693359375f * e;
}

QUIRO_FAST_MATH_INLINE float tanh (float x) noexcept
{
    const float c = std::min (std::max (x, -7.90531110763549805f), 7.90531110763549805f); // tanh rounds to 1 beyond
    const float x2 = c * c;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * c;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    const float r = p / q;
    return std::abs (x) < 0.0004f ? x : r;
}

//==========================================================================
// Double-precision pieces of pow. Their error (below 1e-10 relative) stays
// far under float rounding, so pow rounds like the exact value.

// log2 of a float, exact in its exponent. Zero, subnormals and negative
// values give -inf, +inf gives +inf.
QUIRO_FAST_MATH_INLINE double log2Wide (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const std::int32_t mantissaBits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    // The mantissa in [sqrt 0.5, sqrt 2), where the series below converges fast.
    const bool aboveSqrtTwo = m > 1.41421356f;
    const double mantissa = aboveSqrtTwo ? 0.5 * static_cast<double> (m) : static_cast<double> (m);
    const double exponent = static_cast<double> (((bits >> 23) & 0xff) - 127 + (aboveSqrtTwo ? 1 : 0));

    // ln m = 2 atanh f, f = (m - 1) / (m + 1), |f| <= 0.172.
    const double f = (mantissa - 1.0) / (mantissa + 1.0);
    const double f2 = f * f;
    double s = 1.0 / 11.0;
    s = s * f2 + 1.0 / 9.0;
    s = s * f2 + 1.0 / 7.0;
    s = s * f2 + 1.0 / 5.0;
    s = s * f2 + 1.0 / 3.0;
    s = s * f2 + 1.0;
    const double result = exponent + (2.0 * f * s) * 1.4426950408889634;

    constexpr double infinity = std::numeric_limits<double>::infinity();
    const bool zeroOrSubnormal = bits < 0x00800000;
    const bool infinite = bits >= 0x7f800000;
    return zeroOrSubnormal ? -infinity : (infinite ? infinity : result);
}

// 2^y for |y| <= 1000 (clamped there): below 2^-150 it narrows to 0, above 2^128 to +inf.
QUIRO_FAST_MATH_INLINE double exp2Wide (double y) noexcept
{
    constexpr double magic = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double clamped = std::min (std::max (y, -1000.0), 1000.0);
    const double shifted = clamped + magic;
    const double n = shifted - magic;
    const double t = (clamped - n) * 0.6931471805599453; // |t| <= ln 2 / 2

    double p = 1.0 / 40320.0;
    p = p * t + 1.0 / 5040.0;
    p = p * t + 1.0 / 720.0;
    p = p * t + 1.0 / 120.0;
    p = p * t + 1.0 / 24.0;
    p = p * t + 1.0 / 6.0;
    p = p * t + 0.5;
    p = p * t + 1.0;
    p = p * t + 1.0;

    std::int64_t shiftedBits, magicBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
    std::memcpy (&magicBits, &magic, sizeof (magicBits));
    const auto scaleBits = static_cast<std::uint64_t> (shiftedBits - magicBits + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return p * scale;
}

// x^p for 1/16 <= p <= 16 and x >= 0, +inf included; a subnormal x counts as 0.
QUIRO_FAST_MATH_INLINE float pow (float x, float p) noexcept
{
    return static_cast<float> (exp2Wide (static_cast<double> (p) * log2Wide (x)));
}

//==========================================================================
// v / (1 + |v|^p)^(1/p), the soft clip that approaches +-1, in single
// precision. Written as m (1 + q)^(-1/p) with q = min(|v|, 1/|v|)^p <= 1
// and m = v below 1, sign(v) above, so that neither power can overflow and
// the error of q hardly reaches the result. For 1 <= p <= 16.
//
// Its four steps are separate functions so that a loop over many samples can
// run each step as its own pass: one step is a short dependency chain, and
// the core keeps several samples of it in flight, where the whole curve in
// one loop leaves it waiting on a single long chain.
namespace SoftClipSteps
{
    QUIRO_FAST_MATH_INLINE float logMagnitude (float v) noexcept
    {
        return log (std::max (std::abs (v), std::numeric_limits<float>::min()));
    }

    // q from logMagnitude (v)
    QUIRO_FAST_MATH_INLINE float power (float logMagnitude, float p) noexcept
    {
        return exp (-p * std::abs (logMagnitude));
    }

    QUIRO_FAST_MATH_INLINE float logOnePlus (float q) noexcept
    {
        return log (1.0f + q);
    }

    QUIRO_FAST_MATH_INLINE float finish (float v, float logOnePlusQ, float inverseP) noexcept
    {
        const float root = expInRange (-logOnePlusQ * inverseP);
        const float scale = std::abs (v) < 1.0f ? v : std::copysign (1.0f, v);
        return scale * root;
    }
} // namespace SoftClipSteps

QUIRO_FAST_MATH_INLINE float pNormSoftClip (float v, float p, float inverseP) noexcept
{
    using namespace SoftClipSteps;
    return finish (v, logOnePlus (power (logMagnitude (v), p)), inverseP);
}
} // namespace QuiroFastMath

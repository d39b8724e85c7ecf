#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Branch-free float exp, log and tanh that the compiler can vectorise. exp and
// log stay within 1 ulp of the exact value, tanh within 6 ulp (4 for |x| < 2).
namespace quirocomp::fastmath
{
inline float roundToNearest (float x) noexcept
{
    constexpr float magic = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    return (x + magic) - magic;
}

// exp for -87 <= x <= 88, without the clamp that keeps scalar loops branch-free.
inline float expInRange (float x) noexcept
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
inline float exp (float x) noexcept
{
    return expInRange (std::min (std::max (x, -87.0f), 88.0f));
}

// Natural log of a positive, normal, finite x.
inline float log (float x) noexcept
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

inline float tanh (float x) noexcept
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
} // namespace quirocomp::fastmath

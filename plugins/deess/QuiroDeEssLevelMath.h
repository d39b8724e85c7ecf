#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace QuiroDeEssLevelMath
{
// log10 and 10^y evaluated inline in double precision and rounded once to
// float: the same values as the library's float functions (to the last bit
// nearly always), branch-free so a chunk's levels are computed side by side.
// x must be a normal positive float.
inline float log10Of (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof (mantissa));

    // ln m = 2 atanh ((m - 1) / (m + 1)) with m in [sqrt 0.5, sqrt 2).
    const bool upper = mantissa > 1.41421356f;
    const double m = static_cast<double> (mantissa) * (upper ? 0.5 : 1.0);
    const auto exponent = static_cast<double> (static_cast<int> ((bits >> 23) & 0xffu) - 127 + (upper ? 1 : 0));

    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0))))));
    const double lnX = exponent * 0.69314718055994530942 + 2.0 * t * series;
    return static_cast<float> (lnX * 0.43429448190325182765);
}

// 10^y for |y| up to about 30.
inline float exp10Of (float y) noexcept
{
    const double z = static_cast<double> (y) * 3.32192809488736234787; // log2 (10)
    const int n = static_cast<int> (z + (z >= 0.0 ? 0.5 : -0.5));
    const double r = (z - static_cast<double> (n)) * 0.69314718055994530942;

    double e = 1.0 / 39916800.0;
    for (const double c : {1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0})
        e = e * r + c;

    const auto scaleBits = static_cast<std::uint64_t> (n + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return static_cast<float> (e * scale);
}

} // namespace QuiroDeEssLevelMath

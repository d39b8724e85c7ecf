#pragma once

#include <cmath>

// What counts as a broken input sample for the series' processors.
namespace QuiroBrokenInput
{
// Non-finite samples, and finite ones so large (2^49, about 294 dB over
// full scale) that their squares would overflow float power trackers,
// are broken: processors read them as 0 and give silence in their place.
inline bool isUsableSample (float x) noexcept
{
    return std::abs (x) < 562949953421312.0f; // 2^49; false for NaN
}

inline float usableOrZero (float x) noexcept
{
    return isUsableSample (x) ? x : 0.0f;
}
} // namespace QuiroBrokenInput

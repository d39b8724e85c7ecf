#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// What the series does with samples a host should never send: non-finite
// values, and finite ones so large (2^49, about 294 dB over full scale) that
// squaring or filtering them could overflow a state. They are read as 0.
namespace QuiroBrokenInput
{
    inline bool isUsableSample (float x) noexcept
    {
        return std::abs (x) < 562949953421312.0f; // 2^49; false for NaN
    }

    inline float usableOrZero (float x) noexcept
    {
        return isUsableSample (x) ? x : 0.0f;
    }

    // An integer test on the exponent bits, so the loop vectorises.
    inline bool containsBrokenSamples (const float* samples, int numSamples) noexcept
    {
        std::uint32_t flags = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            flags |= (bits & 0x7f800000u) + 0x28000000u; // carries into bit 31 once the exponent reaches 2^49
        }
        return (flags & 0x80000000u) != 0;
    }

    inline void replaceBrokenSamplesWithZero (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = usableOrZero (samples[i]);
    }
} // namespace QuiroBrokenInput

// The clipper's loops. Included twice by QuiroClipKernels.cpp, each time
// inside its own namespace and with its own target instructions; it
// therefore has no include guard and includes nothing itself.

namespace
{
// For non-negative floats the bit patterns order like the values, and an
// integer maximum vectorises where a float one does not.
QUIRO_FAST_MATH_INLINE std::int32_t magnitudeBits (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits & 0x7fffffff;
}

QUIRO_FAST_MATH_INLINE float fromBits (std::int32_t bits) noexcept
{
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

QUIRO_FAST_MATH_INLINE float limit (float low, float high, float x) noexcept
{
    return std::min (std::max (x, low), high);
}

float clipHard (float* samples, int numSamples, float drive, float divisor, float ceiling) noexcept
{
    std::int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        largest = std::max (largest, magnitudeBits (x));
        samples[i] = limit (-1.0f, 1.0f, (drive * x) / divisor) * ceiling;
    }
    return fromBits (largest);
}

void applyCharacter (float* const* channels, int numChannels, int numSamples, float ceiling, const CharacterScratch& scratch) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = channels[ch];
        const int row = ch * scratch.stride;
        const float* blended = scratch.blended + row;
        const float* boost = scratch.boost + row;
        const float* compensation = scratch.compensation + row;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = ((boost[i] * compensation[i]) * blended[i]) * ceiling;
    }
}

float mixSteady (float* wet, const float* dry, int numSamples, float ceiling, float mix, float output) noexcept
{
    const float dryGain = 1.0f - mix;
    std::int32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float w = limit (-ceiling, ceiling, wet[i]);
        const float y = (dryGain * dry[i] + mix * w) * output;
        largest = std::max (largest, magnitudeBits (y));
        wet[i] = y;
    }
    return fromBits (largest);
}
} // namespace

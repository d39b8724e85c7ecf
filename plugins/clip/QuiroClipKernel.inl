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

// 10^(dB / 20) for the blend's boosts of at most 0.65 dB, within 2 ulp.
QUIRO_FAST_MATH_INLINE float boostGain (float decibels) noexcept
{
    constexpr float ln10 = 2.302585093f;
    return QuiroFastMath::expInRange ((decibels * 0.05f) * ln10);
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

float shapeCharacter (const float* const* channels, int numChannels, int numSamples, const CharacterSettings& settings, const CharacterScratch& scratch) noexcept
{
    const float drive = settings.drive;
    const float divisor = settings.divisor;
    const float shape = settings.shape;
    const float exponent = settings.exponent;
    const float inverseExponent = settings.inverseExponent;
    const float boostDb = settings.boostDb;
    std::int32_t largest = 0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = channels[ch];
        const int row = ch * scratch.stride;
        float* hardSquared = scratch.hardSquared + row;
        float* blended = scratch.blended + row;
        float* boost = scratch.boost + row;

        // Unrolled so that the polynomials' long chains of dependent steps
        // overlap across vectors.
#pragma GCC unroll 2
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            largest = std::max (largest, magnitudeBits (x));

            const float v = (drive * x) / divisor;
            const float hard = limit (-1.0f, 1.0f, v);
            const float magnitude = std::abs (v);
            const float soft = QuiroFastMath::pNormSoftClip (v, exponent, inverseExponent);
            const float t = limit (0.0f, 1.0f, (magnitude - 0.5f) * 2.0f);

            hardSquared[i] = hard * hard;
            blended[i] = hard + (soft - hard) * shape;
            boost[i] = boostGain (boostDb * t);
        }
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

const Kernels kernels{clipHard, shapeCharacter, applyCharacter, mixSteady};

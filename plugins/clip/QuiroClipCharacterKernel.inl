// The character blend's shaping pass. Included twice by
// QuiroClipCharacterKernels.cpp, each time inside its own namespace and with
// its own target instructions; it therefore has no include guard and
// includes nothing itself.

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

// 10^(dB / 20) for the blend's boosts of at most 0.65 dB, within 1 ulp.
QUIRO_FAST_MATH_INLINE float boostGain (float decibels) noexcept
{
    constexpr float ln10 = 2.302585093f;
    return QuiroFastMath::expInRange ((decibels * 0.05f) * ln10);
}

// Eight samples at a time and never one alone, so that every sample takes
// the same instructions (with or without fused multiply-adds) wherever a
// block starts or ends.
constexpr int groupSize = 8;

// The pointers never overlap, and the settings come in by value: without
// that promise the compiler would keep a second, scalar copy of each loop
// for the case that a store changes what another pointer reads.
QUIRO_FAST_MATH_INLINE std::int32_t driveGroup (const float* __restrict samples,
                                                float* __restrict driven,
                                                float* __restrict hardSquared,
                                                float* __restrict boost,
                                                float* __restrict step,
                                                const CharacterSettings settings) noexcept
{
    std::int32_t largest = 0;
    for (int k = 0; k < groupSize; ++k)
    {
        const float x = samples[k];
        largest = std::max (largest, magnitudeBits (x));

        const float v = (settings.drive * x) / settings.divisor;
        const float hard = limit (-1.0f, 1.0f, v);
        const float t = limit (0.0f, 1.0f, (std::abs (v) - 0.5f) * 2.0f);
        driven[k] = v;
        hardSquared[k] = hard * hard;
        boost[k] = boostGain (settings.boostDb * t);
        step[k] = QuiroFastMath::SoftClipSteps::logMagnitude (v);
    }
    return largest;
}

// The soft curve, one step per pass over the row (see SoftClipSteps), then
// the blend of hard and soft.
void powerPass (float* __restrict step, int length, const float exponent) noexcept
{
    for (int g = 0; g < length; g += groupSize)
        for (int i = g; i < g + groupSize; ++i)
            step[i] = QuiroFastMath::SoftClipSteps::power (step[i], exponent);
}

void logOnePlusPass (float* __restrict step, int length) noexcept
{
    for (int g = 0; g < length; g += groupSize)
        for (int i = g; i < g + groupSize; ++i)
            step[i] = QuiroFastMath::SoftClipSteps::logOnePlus (step[i]);
}

void blendPass (const float* __restrict driven, const float* __restrict step, float* __restrict blended, int length, const float inverseExponent, const float shape) noexcept
{
    for (int g = 0; g < length; g += groupSize)
    {
        for (int i = g; i < g + groupSize; ++i)
        {
            const float v = driven[i];
            const float hard = limit (-1.0f, 1.0f, v);
            const float soft = QuiroFastMath::SoftClipSteps::finish (v, step[i], inverseExponent);
            blended[i] = hard + (soft - hard) * shape;
        }
    }
}

} // namespace

float shapeCharacter (const float* const* channels, int numChannels, int numSamples, const CharacterSettings& settings, const CharacterScratch& scratch) noexcept
{
    std::int32_t largest = 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const int row = ch * scratch.stride;
        // The compensation's rows are free until shaping is done.
        float* const driven = scratch.compensation + row;
        float* const step = scratch.ratio + row;
        const float* samples = channels[ch];

        // The rest is padded with silence into a whole group (the rows have
        // room for whole groups), and one copy of the code serves all groups.
        const int whole = numSamples - numSamples % groupSize;
        float padded[groupSize]{};
        std::copy (samples + whole, samples + numSamples, padded);

        for (int i = 0; i < numSamples; i += groupSize)
            largest = std::max (largest, driveGroup (i < whole ? samples + i : padded, driven + i, scratch.hardSquared + row + i, scratch.boost + row + i, step + i, settings));

        const int length = whole < numSamples ? whole + groupSize : whole;
        powerPass (step, length, settings.exponent);
        logOnePlusPass (step, length);
        blendPass (driven, step, scratch.blended + row, length, settings.inverseExponent, settings.shape);
    }
    return fromBits (largest);
}

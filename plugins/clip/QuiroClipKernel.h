#pragma once

// The clipper's loops over oversampled and mixed samples. QuiroClipKernels.cpp
// builds them twice, for baseline x86-64 and for AVX2 with FMA; the processor
// picks one build in prepareToPlay.
namespace QuiroClipKernel
{
// The character blend's per-sample results, one row of `stride` floats per
// channel, for the one loop that must run sample after sample.
struct CharacterScratch
{
    float* hardSquared;
    float* blended;
    float* boost;
    float* compensation;
    float* ratio;
    int stride;
};

struct CharacterSettings
{
    float drive, divisor, shape;
    float exponent, inverseExponent;
    float boostDb; // shape x 0.65
};

struct Kernels
{
    // Drives, clips to +-1 and scales to the ceiling in place; returns the
    // largest |sample| before it.
    float (*clipHard) (float* samples, int numSamples, float drive, float divisor, float ceiling) noexcept;

    // Fills hardSquared, blended and boost from the channels, using the
    // compensation and ratio rows as working space; returns the largest
    // |sample|.
    float (*shapeCharacter) (const float* const* channels, int numChannels, int numSamples, const CharacterSettings& settings, const CharacterScratch& scratch) noexcept;

    // Writes boost x compensation x blended x ceiling back to the channels.
    void (*applyCharacter) (float* const* channels, int numChannels, int numSamples, float ceiling, const CharacterScratch& scratch) noexcept;

    // The wet signal limited to +-ceiling, mixed with the dry one at fixed
    // mix and output gains, in place; returns the largest |result|.
    float (*mixSteady) (float* wet, const float* dry, int numSamples, float ceiling, float mix, float output) noexcept;
};

// The build the CPU and QUIRO_SIMD allow.
const Kernels& selectKernels() noexcept;

// Both builds of Kernels::shapeCharacter, from QuiroClipCharacterKernels.cpp.
namespace baseline
{
    float shapeCharacter (const float* const* channels, int numChannels, int numSamples, const CharacterSettings& settings, const CharacterScratch& scratch) noexcept;
}
namespace avx2
{
    float shapeCharacter (const float* const* channels, int numChannels, int numSamples, const CharacterSettings& settings, const CharacterScratch& scratch) noexcept;
}
} // namespace QuiroClipKernel

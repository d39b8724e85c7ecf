// Both builds of the character blend's shaping pass, apart from the other
// kernels because this one lets the compiler fuse multiplies and adds: every
// sample goes through the same eight-wide code, so the result still does not
// depend on where a block starts or ends.
#include "QuiroClipKernel.h"

#include "QuiroFastMath.h"
#include "QuiroSimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace QuiroClipKernel
{
namespace baseline
{
#include "QuiroClipCharacterKernel.inl"
} // namespace baseline

#if QUIRO_SIMD_HAS_AVX2_PATH
QUIRO_SIMD_AVX2_BEGIN
namespace avx2
{
#include "QuiroClipCharacterKernel.inl"
} // namespace avx2
QUIRO_SIMD_AVX2_END
#else
namespace avx2
{
    float shapeCharacter (const float* const* channels, int numChannels, int numSamples, const CharacterSettings& settings, const CharacterScratch& scratch) noexcept
    {
        return baseline::shapeCharacter (channels, numChannels, numSamples, settings, scratch);
    }
} // namespace avx2
#endif
} // namespace QuiroClipKernel

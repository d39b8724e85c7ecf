// Both builds of the clipper's loops. Everything the loops include comes in
// here, outside the AVX2 region, so that only the loops themselves are
// compiled for the newer instructions.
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
#include "QuiroClipKernel.inl"
    const Kernels kernels{clipHard, shapeCharacter, applyCharacter, mixSteady};
} // namespace baseline

#if QUIRO_SIMD_HAS_AVX2_PATH
QUIRO_SIMD_AVX2_BEGIN
namespace avx2
{
#include "QuiroClipKernel.inl"
    const Kernels kernels{clipHard, shapeCharacter, applyCharacter, mixSteady};
} // namespace avx2
QUIRO_SIMD_AVX2_END
#endif

const Kernels& selectKernels() noexcept
{
#if QUIRO_SIMD_HAS_AVX2_PATH
    if (QuiroSimd::selectPath() == QuiroSimd::Path::avx2)
        return avx2::kernels;
#endif
    return baseline::kernels;
}
} // namespace QuiroClipKernel

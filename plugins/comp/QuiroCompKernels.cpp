// Both builds of the compressor's sample loop. Everything the loop includes
// comes in here, outside the AVX2 region, so that only the loop itself is
// compiled for the newer instructions.
#include "QuiroCompKernel.h"

#include "QuiroFastMath.h"
#include "QuiroSimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QUIROCOMP_SSE 1
#else
#define QUIROCOMP_SSE 0
#endif

namespace QuiroCompKernel
{
namespace baseline
{
#include "QuiroCompKernel.inl"
} // namespace baseline

#if QUIRO_SIMD_HAS_AVX2_PATH
QUIRO_SIMD_AVX2_BEGIN
namespace avx2
{
#include "QuiroCompKernel.inl"
} // namespace avx2
QUIRO_SIMD_AVX2_END
#else
namespace avx2
{
    void processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& settings, LoopState& state, BlockTotals& totals) noexcept
    {
        baseline::processChunk (io, numSamples, settings, state, totals);
    }
} // namespace avx2
#endif

ChunkFunction selectChunkFunction() noexcept
{
    return QuiroSimd::selectPath() == QuiroSimd::Path::avx2 ? &avx2::processChunk : &baseline::processChunk;
}
} // namespace QuiroCompKernel

#include "QuiroEQKernels.h"

#include "QuiroSimdDispatch.h"

#if QUIRO_SIMD_HAS_AVX2_PATH && QUIRO_EQ_SSE2
#include <immintrin.h>
#define QUIRO_EQ_BAND_PAIRS 1
#else
#define QUIRO_EQ_BAND_PAIRS 0
#endif

namespace quiroeq
{
namespace
{
    void runStereo (SoloPath path, CascadeRun<StereoLane>& run, const FramePointers& io, int count) noexcept
    {
        runCascade (path, run, io, count);
    }

    void runMono (SoloPath path, CascadeRun<double>& run, const FramePointers& io, int count) noexcept
    {
        runCascade (path, run, io, count);
    }

#if QUIRO_EQ_BAND_PAIRS
    // Two bands of both channels in one AVX register: lanes (left, right) of
    // band 2j low, of band 2j + 1 high. Band k filters frame t - k in step t,
    // as in runWavefront, so a pair's high half takes the output its low half
    // gave one step before. Every band sees the arithmetic of runBiquad.
    struct BandPair
    {
        __m256d b0, b1, b2, a1, a2, z1, z2;
    };

#define QUIRO_EQ_AVX2_INLINE inline __attribute__ ((target ("avx2,fma"), always_inline))

    QUIRO_EQ_AVX2_INLINE __m256d joined (__m128d low, __m128d high) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
    }

    // Lanes of the pair whose bands have a frame in [0, count) at step t.
    QUIRO_EQ_AVX2_INLINE __m256d activeLanes (std::size_t pair, int t, int count) noexcept
    {
        const int lowFrame = t - 2 * static_cast<int> (pair);
        const int highFrame = lowFrame - 1;
        const double low = (lowFrame >= 0 && lowFrame < count) ? -1.0 : 0.0;
        const double high = (highFrame >= 0 && highFrame < count) ? -1.0 : 0.0;
        return _mm256_set_pd (high, high, low, low);
    }

    template <std::size_t NumPairs, bool masked>
    QUIRO_EQ_AVX2_INLINE void stepPairs (BandPair (&pairs)[NumPairs], __m256d (&outputs)[NumPairs], __m128d frame, int t, int count) noexcept
    {
        __m256d inputs[NumPairs];
        inputs[0] = _mm256_permute2f128_pd (_mm256_castpd128_pd256 (frame), outputs[0], 0x20);
        for (std::size_t j = 1; j < NumPairs; ++j)
            inputs[j] = _mm256_permute2f128_pd (outputs[j - 1], outputs[j], 0x21);

        for (std::size_t j = 0; j < NumPairs; ++j)
        {
            auto& f = pairs[j];
            const __m256d x = inputs[j];
            const __m256d out = _mm256_add_pd (_mm256_mul_pd (f.b0, x), f.z1);
            const __m256d z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (f.b1, x), _mm256_mul_pd (f.a1, out)), f.z2);
            const __m256d z2 = _mm256_sub_pd (_mm256_mul_pd (f.b2, x), _mm256_mul_pd (f.a2, out));
            if constexpr (masked)
            {
                const __m256d active = activeLanes (j, t, count);
                f.z1 = _mm256_blendv_pd (f.z1, z1, active);
                f.z2 = _mm256_blendv_pd (f.z2, z2, active);
            }
            else
            {
                f.z1 = z1;
                f.z2 = z2;
            }
            outputs[j] = out;
        }
    }

    // Frame t of the input; past the end only inactive lanes read it.
    QUIRO_EQ_AVX2_INLINE __m128d inputFrame (const FramePointers& io, int t, int count) noexcept
    {
        const int i = std::min (t, count - 1);
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (io.inLeft + i), _mm_load_ss (io.inRight + i)));
    }

    // The last band's output, frame i, with the output gain.
    QUIRO_EQ_AVX2_INLINE void emitFrame (const FramePointers& io, int i, __m256d lastPair) noexcept
    {
        const __m128d y = _mm_mul_pd (_mm256_extractf128_pd (lastPair, 1), _mm_set1_pd (io.gains[i]));
        const __m128 narrowed = _mm_cvtpd_ps (y);
        _mm_store_ss (io.outLeft + i, narrowed);
        _mm_store_ss (io.outRight + i, _mm_shuffle_ps (narrowed, narrowed, 1));
    }

    template <std::size_t NumPairs>
    __attribute__ ((target ("avx2,fma"))) void runBandPairs (CascadeRun<StereoLane>& run, const FramePointers& io, int count) noexcept
    {
        constexpr int depth = 2 * static_cast<int> (NumPairs) - 1;

        BandPair pairs[NumPairs];
        for (std::size_t j = 0; j < NumPairs; ++j)
        {
            const auto& low = run.bands[2 * j];
            const auto& high = run.bands[2 * j + 1];
            pairs[j] = {joined (low.b0.v, high.b0.v), joined (low.b1.v, high.b1.v), joined (low.b2.v, high.b2.v), joined (low.a1.v, high.a1.v), joined (low.a2.v, high.a2.v), joined (low.z1.v, high.z1.v), joined (low.z2.v, high.z2.v)};
        }

        __m256d outputs[NumPairs];
        for (auto& output : outputs)
            output = _mm256_setzero_pd();

        // Filling and draining steps leave the lanes without a frame alone.
        int t = 0;
        for (; t < std::min (depth, count); ++t)
            stepPairs<NumPairs, true> (pairs, outputs, inputFrame (io, t, count), t, count);
        for (; t < depth; ++t)
        {
            stepPairs<NumPairs, true> (pairs, outputs, inputFrame (io, t, count), t, count);
            if (t - depth >= 0)
                emitFrame (io, t - depth, outputs[NumPairs - 1]);
        }
        for (; t < count; ++t)
        {
            stepPairs<NumPairs, false> (pairs, outputs, inputFrame (io, t, count), t, count);
            emitFrame (io, t - depth, outputs[NumPairs - 1]);
        }
        for (; t < count + depth; ++t)
        {
            stepPairs<NumPairs, true> (pairs, outputs, inputFrame (io, t, count), t, count);
            emitFrame (io, t - depth, outputs[NumPairs - 1]);
        }

        for (std::size_t j = 0; j < NumPairs; ++j)
        {
            auto& low = run.bands[2 * j];
            auto& high = run.bands[2 * j + 1];
            low.z1.v = _mm256_castpd256_pd128 (pairs[j].z1);
            low.z2.v = _mm256_castpd256_pd128 (pairs[j].z2);
            high.z1.v = _mm256_extractf128_pd (pairs[j].z1, 1);
            high.z2.v = _mm256_extractf128_pd (pairs[j].z2, 1);
        }
    }
#endif

#if QUIRO_SIMD_HAS_AVX2_PATH
    // The whole cascade inlined into these two, so all of it is compiled for
    // the newer instructions.
    QUIRO_SIMD_AVX2_FLATTENED void runStereoAvx2 (SoloPath path, CascadeRun<StereoLane>& run, const FramePointers& io, int count) noexcept
    {
#if QUIRO_EQ_BAND_PAIRS
        // The settled, unsoloed cascade of an even band count, the usual case.
        if (path == SoloPath::none && count > 0)
        {
            switch (run.numBands)
            {
                case 2:
                    runBandPairs<1> (run, io, count);
                    return;
                case 4:
                    runBandPairs<2> (run, io, count);
                    return;
                case 6:
                    runBandPairs<3> (run, io, count);
                    return;
                default:
                    break;
            }
        }
#endif
        runCascade (path, run, io, count);
    }

    QUIRO_SIMD_AVX2_FLATTENED void runMonoAvx2 (SoloPath path, CascadeRun<double>& run, const FramePointers& io, int count) noexcept
    {
        runCascade (path, run, io, count);
    }
#endif

    const CascadeKernels baselineKernels{runStereo, runMono};
#if QUIRO_SIMD_HAS_AVX2_PATH
    const CascadeKernels avx2Kernels{runStereoAvx2, runMonoAvx2};
#endif
} // namespace

const CascadeKernels& selectCascadeKernels() noexcept
{
#if QUIRO_SIMD_HAS_AVX2_PATH
    if (QuiroSimd::selectPath() == QuiroSimd::Path::avx2)
        return avx2Kernels;
#endif
    return baselineKernels;
}
} // namespace quiroeq

#pragma once

// The per-sample core of the equaliser: a cascade of transposed direct form II
// biquads followed by the solo cross-fade and the output gain. Written once
// over a lane type, so the same arithmetic runs on one channel (a double) or
// on both channels of a stereo frame side by side (StereoLane).

#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    #include <emmintrin.h>
    #define QUIRO_EQ_SSE2 1
#else
    #define QUIRO_EQ_SSE2 0
#endif

namespace quiroeq
{
    constexpr double largestFinite = std::numeric_limits<double>::max();

    //==============================================================================
    // One channel.
    inline double splat (double v, double*) noexcept { return v; }
    inline double absolute (double v) noexcept { return std::abs (v); }
    inline double larger (double a, double b) noexcept { return a < b ? b : a; }
    inline bool allFinite (double v) noexcept { return std::abs (v) <= largestFinite; }
    inline double finiteAbsolute (double v) noexcept { return allFinite (v) ? std::abs (v) : 0.0; }
    inline double loadFrame (const float* left, const float*, int i, double*) noexcept { return static_cast<double> (left[i]); }
    inline void storeFrame (float* left, float*, int i, double v) noexcept { left[i] = static_cast<float> (v); }
    inline double getLane (double v, int) noexcept { return v; }
    inline void setLane (double& v, int, double x) noexcept { v = x; }

    //==============================================================================
    // Left and right of one frame.
#if QUIRO_EQ_SSE2
    struct StereoLane
    {
        __m128d v;
    };

    inline StereoLane operator+ (StereoLane a, StereoLane b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    inline StereoLane operator- (StereoLane a, StereoLane b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    inline StereoLane operator* (StereoLane a, StereoLane b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    inline StereoLane splat (double v, StereoLane*) noexcept { return { _mm_set1_pd (v) }; }
    inline StereoLane absolute (StereoLane a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
    inline StereoLane larger (StereoLane a, StereoLane b) noexcept { return { _mm_max_pd (a.v, b.v) }; }

    inline bool allFinite (StereoLane a) noexcept
    {
        return _mm_movemask_pd (_mm_cmple_pd (absolute (a).v, _mm_set1_pd (largestFinite))) == 3;
    }

    inline StereoLane finiteAbsolute (StereoLane a) noexcept
    {
        const auto magnitude = absolute (a).v;
        return { _mm_and_pd (magnitude, _mm_cmple_pd (magnitude, _mm_set1_pd (largestFinite))) };
    }

    inline StereoLane loadFrame (const float* left, const float* right, int i, StereoLane*) noexcept
    {
        return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i))) };
    }

    inline void storeFrame (float* left, float* right, int i, StereoLane a) noexcept
    {
        const auto narrowed = _mm_cvtpd_ps (a.v);
        _mm_store_ss (left + i, narrowed);
        _mm_store_ss (right + i, _mm_shuffle_ps (narrowed, narrowed, 1));
    }

    inline double getLane (StereoLane a, int lane) noexcept
    {
        alignas (16) double values[2];
        _mm_store_pd (values, a.v);
        return values[lane];
    }

    inline void setLane (StereoLane& a, int lane, double x) noexcept
    {
        alignas (16) double values[2];
        _mm_store_pd (values, a.v);
        values[lane] = x;
        a.v = _mm_load_pd (values);
    }
#else
    struct StereoLane
    {
        double l, r;
    };

    inline StereoLane operator+ (StereoLane a, StereoLane b) noexcept { return { a.l + b.l, a.r + b.r }; }
    inline StereoLane operator- (StereoLane a, StereoLane b) noexcept { return { a.l - b.l, a.r - b.r }; }
    inline StereoLane operator* (StereoLane a, StereoLane b) noexcept { return { a.l * b.l, a.r * b.r }; }
    inline StereoLane splat (double v, StereoLane*) noexcept { return { v, v }; }
    inline StereoLane absolute (StereoLane a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }
    inline StereoLane larger (StereoLane a, StereoLane b) noexcept { return { larger (a.l, b.l), larger (a.r, b.r) }; }
    inline bool allFinite (StereoLane a) noexcept { return allFinite (a.l) && allFinite (a.r); }
    inline StereoLane finiteAbsolute (StereoLane a) noexcept { return { finiteAbsolute (a.l), finiteAbsolute (a.r) }; }

    inline StereoLane loadFrame (const float* left, const float* right, int i, StereoLane*) noexcept
    {
        return { static_cast<double> (left[i]), static_cast<double> (right[i]) };
    }

    inline void storeFrame (float* left, float* right, int i, StereoLane a) noexcept
    {
        left[i] = static_cast<float> (a.l);
        right[i] = static_cast<float> (a.r);
    }

    inline double getLane (StereoLane a, int lane) noexcept { return lane == 0 ? a.l : a.r; }
    inline void setLane (StereoLane& a, int lane, double x) noexcept { (lane == 0 ? a.l : a.r) = x; }
#endif

    template <typename Lane>
    constexpr int laneCount() noexcept
    {
        return sizeof (Lane) / sizeof (double);
    }

    template <typename Lane>
    Lane splat (double v) noexcept
    {
        return splat (v, static_cast<Lane*> (nullptr));
    }

    //==============================================================================
    template <typename Lane>
    struct BiquadLanes
    {
        Lane b0, b1, b2, a1, a2, z1, z2;
    };

    template <typename Lane>
    inline Lane runBiquad (BiquadLanes<Lane>& f, Lane x) noexcept
    {
        const Lane out = f.b0 * x + f.z1;
        f.z1 = f.b1 * x - f.a1 * out + f.z2;
        f.z2 = f.b2 * x - f.a2 * out;
        return out;
    }

    // What the equalised signal is mixed with: nothing (solo off and settled),
    // the dry input (a solo fading out) or twice the solo band-pass.
    enum class SoloPath
    {
        none,
        dryMix,
        bandpassMix
    };

    // The state of one pass over a block: the active bands in cascade order,
    // the solo filter, the running peaks, and the frame that stopped the pass
    // when its output came out non-finite.
    template <typename Lane>
    struct CascadeRun
    {
        std::array<BiquadLanes<Lane>, 6> bands {};
        BiquadLanes<Lane> solo {};
        int numBands = 0;
        Lane inputPeak {};
        Lane outputPeak {};
        Lane stoppedOutput {};
    };

    // Runs frames [start, end) and returns end, or the index of the first frame
    // whose output is not finite; that frame's filters have advanced, its output
    // is left in stoppedOutput and nothing is stored for it.
    template <typename Lane, int NumBands, SoloPath path>
    int runCascade (CascadeRun<Lane>& run, float* left, float* right, const double* gains, const double* mixes, int start, int end) noexcept
    {
        std::array<BiquadLanes<Lane>, static_cast<size_t> (NumBands + 1)> bands;
        for (int k = 0; k < NumBands; ++k)
            bands[static_cast<size_t> (k)] = run.bands[static_cast<size_t> (k)];

        auto solo = run.solo;
        auto inputPeak = run.inputPeak;
        auto outputPeak = run.outputPeak;
        const auto one = splat<Lane> (1.0);
        const auto two = splat<Lane> (2.0);
        int i = start;

        for (; i < end; ++i)
        {
            const Lane x = loadFrame (left, right, i, static_cast<Lane*> (nullptr));
            inputPeak = larger (inputPeak, finiteAbsolute (x));

            Lane y = x;
            for (int k = 0; k < NumBands; ++k)
                y = runBiquad (bands[static_cast<size_t> (k)], y);

            Lane out;
            const auto g = splat<Lane> (gains[i]);

            if constexpr (path == SoloPath::none)
            {
                out = y * g;
            }
            else
            {
                const auto m = splat<Lane> (mixes[i]);
                Lane s = x;
                if constexpr (path == SoloPath::bandpassMix)
                    s = two * runBiquad (solo, x);
                out = ((one - m) * y + m * s) * g;
            }

            if (! allFinite (out))
            {
                run.stoppedOutput = out;
                break;
            }

            storeFrame (left, right, i, out);
            outputPeak = larger (outputPeak, absolute (out));
        }

        for (int k = 0; k < NumBands; ++k)
            run.bands[static_cast<size_t> (k)] = bands[static_cast<size_t> (k)];

        run.solo = solo;
        run.inputPeak = inputPeak;
        run.outputPeak = outputPeak;
        return i;
    }

    template <typename Lane, SoloPath path>
    int runCascadeWithBands (CascadeRun<Lane>& run, float* left, float* right, const double* gains, const double* mixes, int start, int end) noexcept
    {
        switch (run.numBands)
        {
            case 0: return runCascade<Lane, 0, path> (run, left, right, gains, mixes, start, end);
            case 1: return runCascade<Lane, 1, path> (run, left, right, gains, mixes, start, end);
            case 2: return runCascade<Lane, 2, path> (run, left, right, gains, mixes, start, end);
            case 3: return runCascade<Lane, 3, path> (run, left, right, gains, mixes, start, end);
            case 4: return runCascade<Lane, 4, path> (run, left, right, gains, mixes, start, end);
            case 5: return runCascade<Lane, 5, path> (run, left, right, gains, mixes, start, end);
            default: return runCascade<Lane, 6, path> (run, left, right, gains, mixes, start, end);
        }
    }

    template <typename Lane>
    int runCascadeWith (SoloPath path, CascadeRun<Lane>& run, float* left, float* right, const double* gains, const double* mixes, int start, int end) noexcept
    {
        switch (path)
        {
            case SoloPath::none: return runCascadeWithBands<Lane, SoloPath::none> (run, left, right, gains, mixes, start, end);
            case SoloPath::dryMix: return runCascadeWithBands<Lane, SoloPath::dryMix> (run, left, right, gains, mixes, start, end);
            case SoloPath::bandpassMix:
            default: return runCascadeWithBands<Lane, SoloPath::bandpassMix> (run, left, right, gains, mixes, start, end);
        }
    }
} // namespace quiroeq

namespace quiroeq
{
    inline double makeLanes (const double* values, double*) noexcept { return values[0]; }

    inline StereoLane makeLanes (const double* values, StereoLane*) noexcept
    {
#if QUIRO_EQ_SSE2
        return { _mm_set_pd (values[1], values[0]) };
#else
        return { values[0], values[1] };
#endif
    }

    // Finishes the frame a pass stopped at: each channel whose output is not
    // finite gets 0 and has its filter states cleared, so the fault cannot
    // ring on. Returns a bit per lane that was cleared.
    template <typename Lane>
    unsigned recoverNonFiniteFrame (CascadeRun<Lane>& run, float* left, float* right, int i) noexcept
    {
        auto out = run.stoppedOutput;
        unsigned clearedLanes = 0;

        for (int lane = 0; lane < laneCount<Lane>(); ++lane)
        {
            if (allFinite (getLane (out, lane)))
                continue;

            setLane (out, lane, 0.0);
            for (auto& band : run.bands)
            {
                setLane (band.z1, lane, 0.0);
                setLane (band.z2, lane, 0.0);
            }
            setLane (run.solo.z1, lane, 0.0);
            setLane (run.solo.z2, lane, 0.0);
            clearedLanes |= 1u << lane;
        }

        storeFrame (left, right, i, out);
        run.outputPeak = larger (run.outputPeak, absolute (out));
        return clearedLanes;
    }
} // namespace quiroeq

#pragma once

// The per-sample core of the equaliser: a cascade of transposed direct form II
// biquads followed by the solo cross-fade and the output gain. Written once
// over a lane type, so the same arithmetic runs on one channel (a double) or
// on both channels of a stereo frame side by side (StereoLane).

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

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
inline double splat (double v, double*) noexcept
{
    return v;
}
inline double absolute (double v) noexcept
{
    return std::abs (v);
}
inline double larger (double a, double b) noexcept
{
    return a < b ? b : a;
}
inline bool allFinite (double v) noexcept
{
    return std::abs (v) <= largestFinite;
}
inline double finiteAbsolute (double v) noexcept
{
    return allFinite (v) ? std::abs (v) : 0.0;
}
inline double loadFrame (const float* left, const float*, int i, double*) noexcept
{
    return static_cast<double> (left[i]);
}
inline void storeFrame (float* left, float*, int i, double v) noexcept
{
    left[i] = static_cast<float> (v);
}
inline bool isFiniteAsFloat (double v) noexcept
{
    return std::abs (static_cast<float> (v)) <= std::numeric_limits<float>::max();
}

// Stores the frame unless a channel would not be finite once narrowed.
inline bool storeFrameIfFinite (float* left, float*, int i, double v) noexcept
{
    const auto narrowed = static_cast<float> (v);
    if (! (std::abs (narrowed) <= std::numeric_limits<float>::max()))
        return false;
    left[i] = narrowed;
    return true;
}

inline double getLane (double v, int) noexcept
{
    return v;
}
inline void setLane (double& v, int, double x) noexcept
{
    v = x;
}

//==============================================================================
// Left and right of one frame.
#if QUIRO_EQ_SSE2
struct StereoLane
{
    __m128d v;
};

inline StereoLane operator+ (StereoLane a, StereoLane b) noexcept
{
    return {_mm_add_pd (a.v, b.v)};
}
inline StereoLane operator- (StereoLane a, StereoLane b) noexcept
{
    return {_mm_sub_pd (a.v, b.v)};
}
inline StereoLane operator* (StereoLane a, StereoLane b) noexcept
{
    return {_mm_mul_pd (a.v, b.v)};
}
inline StereoLane splat (double v, StereoLane*) noexcept
{
    return {_mm_set1_pd (v)};
}
inline StereoLane absolute (StereoLane a) noexcept
{
    return {_mm_andnot_pd (_mm_set1_pd (-0.0), a.v)};
}
inline StereoLane larger (StereoLane a, StereoLane b) noexcept
{
    return {_mm_max_pd (a.v, b.v)};
}

inline bool allFinite (StereoLane a) noexcept
{
    return _mm_movemask_pd (_mm_cmple_pd (absolute (a).v, _mm_set1_pd (largestFinite))) == 3;
}

inline StereoLane finiteAbsolute (StereoLane a) noexcept
{
    const auto magnitude = absolute (a).v;
    return {_mm_and_pd (magnitude, _mm_cmple_pd (magnitude, _mm_set1_pd (largestFinite)))};
}

inline StereoLane loadFrame (const float* left, const float* right, int i, StereoLane*) noexcept
{
    return {_mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)))};
}

inline void storeFrame (float* left, float* right, int i, StereoLane a) noexcept
{
    const auto narrowed = _mm_cvtpd_ps (a.v);
    _mm_store_ss (left + i, narrowed);
    _mm_store_ss (right + i, _mm_shuffle_ps (narrowed, narrowed, 1));
}

inline bool storeFrameIfFinite (float* left, float* right, int i, StereoLane a) noexcept
{
    const auto narrowed = _mm_cvtpd_ps (a.v);
    const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), narrowed);
    if ((_mm_movemask_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()))) & 3) != 3)
        return false;
    _mm_store_ss (left + i, narrowed);
    _mm_store_ss (right + i, _mm_shuffle_ps (narrowed, narrowed, 1));
    return true;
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

inline StereoLane operator+ (StereoLane a, StereoLane b) noexcept
{
    return {a.l + b.l, a.r + b.r};
}
inline StereoLane operator- (StereoLane a, StereoLane b) noexcept
{
    return {a.l - b.l, a.r - b.r};
}
inline StereoLane operator* (StereoLane a, StereoLane b) noexcept
{
    return {a.l * b.l, a.r * b.r};
}
inline StereoLane splat (double v, StereoLane*) noexcept
{
    return {v, v};
}
inline StereoLane absolute (StereoLane a) noexcept
{
    return {std::abs (a.l), std::abs (a.r)};
}
inline StereoLane larger (StereoLane a, StereoLane b) noexcept
{
    return {larger (a.l, b.l), larger (a.r, b.r)};
}
inline bool allFinite (StereoLane a) noexcept
{
    return allFinite (a.l) && allFinite (a.r);
}
inline StereoLane finiteAbsolute (StereoLane a) noexcept
{
    return {finiteAbsolute (a.l), finiteAbsolute (a.r)};
}

inline StereoLane loadFrame (const float* left, const float* right, int i, StereoLane*) noexcept
{
    return {static_cast<double> (left[i]), static_cast<double> (right[i])};
}

inline void storeFrame (float* left, float* right, int i, StereoLane a) noexcept
{
    left[i] = static_cast<float> (a.l);
    right[i] = static_cast<float> (a.r);
}

inline bool storeFrameIfFinite (float* left, float* right, int i, StereoLane a) noexcept
{
    if (! (isFiniteAsFloat (a.l) && isFiniteAsFloat (a.r)))
        return false;
    storeFrame (left, right, i, a);
    return true;
}

inline double getLane (StereoLane a, int lane) noexcept
{
    return lane == 0 ? a.l : a.r;
}
inline void setLane (StereoLane& a, int lane, double x) noexcept
{
    (lane == 0 ? a.l : a.r) = x;
}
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

// The filters of one pass over a block: the active bands in cascade order
// and the solo band-pass, plus the output of the frame a checked pass
// stopped at.
template <typename Lane>
struct CascadeRun
{
    std::array<BiquadLanes<Lane>, 6> bands{};
    BiquadLanes<Lane> solo{};
    int numBands = 0;
    Lane stoppedOutput{};
};

// Where a pass reads its input and writes its output.
struct FramePointers
{
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    const double* gains;
    const double* mixes;
};

// The solo mix and output gain of frame i, whose equalised value is y.
template <typename Lane, SoloPath path>
inline Lane mixFrame (BiquadLanes<Lane>& solo, const FramePointers& io, int i, Lane y) noexcept
{
    const auto g = splat<Lane> (io.gains[i]);

    if constexpr (path == SoloPath::none)
    {
        return y * g;
    }
    else
    {
        const Lane x = loadFrame (io.inLeft, io.inRight, i, static_cast<Lane*> (nullptr));
        const auto m = splat<Lane> (io.mixes[i]);
        Lane s = x;
        if constexpr (path == SoloPath::bandpassMix)
            s = splat<Lane> (2.0) * runBiquad (solo, x);
        return ((splat<Lane> (1.0) - m) * y + m * s) * g;
    }
}

// Frames [start, end) one after the other, each through the whole cascade.
// Checked, it returns at the first frame whose output is not finite once
// narrowed: that frame's filters have advanced, its output is left in
// stoppedOutput and nothing is stored for it. Otherwise returns end.
template <typename Lane, int NumBands, SoloPath path, bool checked>
int runInOrder (CascadeRun<Lane>& run, const FramePointers& io, int start, int end) noexcept
{
    std::array<BiquadLanes<Lane>, static_cast<size_t> (NumBands + 1)> bands;
    for (int k = 0; k < NumBands; ++k)
        bands[static_cast<size_t> (k)] = run.bands[static_cast<size_t> (k)];

    auto solo = run.solo;
    int i = start;

    for (; i < end; ++i)
    {
        Lane y = loadFrame (io.inLeft, io.inRight, i, static_cast<Lane*> (nullptr));
        for (int k = 0; k < NumBands; ++k)
            y = runBiquad (bands[static_cast<size_t> (k)], y);

        const auto out = mixFrame<Lane, path> (solo, io, i, y);

        if constexpr (checked)
        {
            if (! storeFrameIfFinite (io.outLeft, io.outRight, i, out))
            {
                run.stoppedOutput = out;
                break;
            }
        }
        else
        {
            storeFrame (io.outLeft, io.outRight, i, out);
        }
    }

    for (int k = 0; k < NumBands; ++k)
        run.bands[static_cast<size_t> (k)] = bands[static_cast<size_t> (k)];
    run.solo = solo;
    return i;
}

// The same arithmetic as runInOrder, scheduled as a wavefront: in step t
// band k filters frame t - k, so the bands of one step do not wait for each
// other and the processor can overlap them. Unchecked.
template <typename Lane, int NumBands, SoloPath path>
void runWavefront (CascadeRun<Lane>& run, const FramePointers& io, int count) noexcept
{
    constexpr int depth = NumBands - 1;

    if constexpr (NumBands < 2)
    {
        runInOrder<Lane, NumBands, path, false> (run, io, 0, count);
    }
    else
    {
        if (count <= depth)
        {
            runInOrder<Lane, NumBands, path, false> (run, io, 0, count);
            return;
        }

        std::array<BiquadLanes<Lane>, static_cast<size_t> (NumBands)> bands;
        for (int k = 0; k < NumBands; ++k)
            bands[static_cast<size_t> (k)] = run.bands[static_cast<size_t> (k)];

        auto solo = run.solo;
        std::array<Lane, static_cast<size_t> (NumBands)> stage{}; // stage[k]: band k's latest output

        const auto feed = [&] (int t) noexcept
        {
            stage[0] = runBiquad (bands[0], loadFrame (io.inLeft, io.inRight, t, static_cast<Lane*> (nullptr)));
        };

        const auto emit = [&] (int t) noexcept
        {
            const int i = t - depth;
            storeFrame (io.outLeft, io.outRight, i, mixFrame<Lane, path> (solo, io, i, stage[static_cast<size_t> (depth)]));
        };

        // Filling: step t runs bands t down to 0.
        for (int t = 0; t < depth; ++t)
        {
            for (int k = t; k >= 1; --k)
                stage[static_cast<size_t> (k)] = runBiquad (bands[static_cast<size_t> (k)], stage[static_cast<size_t> (k - 1)]);
            feed (t);
        }

        for (int t = depth; t < count; ++t)
        {
            for (int k = depth; k >= 1; --k)
                stage[static_cast<size_t> (k)] = runBiquad (bands[static_cast<size_t> (k)], stage[static_cast<size_t> (k - 1)]);
            feed (t);
            emit (t);
        }

        // Draining: step t runs bands depth down to t - count + 1.
        for (int t = count; t < count + depth; ++t)
        {
            for (int k = depth; k > t - count; --k)
                stage[static_cast<size_t> (k)] = runBiquad (bands[static_cast<size_t> (k)], stage[static_cast<size_t> (k - 1)]);
            emit (t);
        }

        for (int k = 0; k < NumBands; ++k)
            run.bands[static_cast<size_t> (k)] = bands[static_cast<size_t> (k)];
        run.solo = solo;
    }
}

template <typename Lane, SoloPath path, bool wavefront>
int runWithBands (CascadeRun<Lane>& run, const FramePointers& io, int start, int end) noexcept
{
    const auto pass = [&] (auto bandCount) noexcept
    {
        constexpr int n = decltype (bandCount)::value;
        if constexpr (wavefront)
        {
            runWavefront<Lane, n, path> (run, io, end);
            return end;
        }
        else
        {
            return runInOrder<Lane, n, path, true> (run, io, start, end);
        }
    };

    switch (run.numBands)
    {
        case 0:
            return pass (std::integral_constant<int, 0>{});
        case 1:
            return pass (std::integral_constant<int, 1>{});
        case 2:
            return pass (std::integral_constant<int, 2>{});
        case 3:
            return pass (std::integral_constant<int, 3>{});
        case 4:
            return pass (std::integral_constant<int, 4>{});
        case 5:
            return pass (std::integral_constant<int, 5>{});
        default:
            return pass (std::integral_constant<int, 6>{});
    }
}

template <typename Lane, bool wavefront>
int runWith (SoloPath path, CascadeRun<Lane>& run, const FramePointers& io, int start, int end) noexcept
{
    switch (path)
    {
        case SoloPath::none:
            return runWithBands<Lane, SoloPath::none, wavefront> (run, io, start, end);
        case SoloPath::dryMix:
            return runWithBands<Lane, SoloPath::dryMix, wavefront> (run, io, start, end);
        case SoloPath::bandpassMix:
        default:
            return runWithBands<Lane, SoloPath::bandpassMix, wavefront> (run, io, start, end);
    }
}

// Frames [0, count), fast and unchecked.
template <typename Lane>
void runCascade (SoloPath path, CascadeRun<Lane>& run, const FramePointers& io, int count) noexcept
{
    runWith<Lane, true> (path, run, io, 0, count);
}

// Frames [start, end) in order; returns end or the first frame whose output
// is not finite (see runInOrder).
template <typename Lane>
int runCascadeChecked (SoloPath path, CascadeRun<Lane>& run, const FramePointers& io, int start, int end) noexcept
{
    return runWith<Lane, false> (path, run, io, start, end);
}

//==============================================================================
// Largest magnitude among the finite samples.
inline float finitePeak (const float* samples, int count) noexcept
{
    int i = 0;
    float peak = 0.0f;
#if QUIRO_EQ_SSE2
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    auto peaks = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
    {
        const auto magnitude = _mm_andnot_ps (signBit, _mm_loadu_ps (samples + i));
        peaks = _mm_max_ps (peaks, _mm_and_ps (magnitude, _mm_cmple_ps (magnitude, largest)));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif
    for (; i < count; ++i)
    {
        const auto magnitude = std::abs (samples[i]);
        if (magnitude <= std::numeric_limits<float>::max())
            peak = std::max (peak, magnitude);
    }
    return peak;
}

// Largest magnitude among the samples, or a non-finite value when one of
// them is not finite.
inline float peakOrNonFinite (const float* samples, int count) noexcept
{
    int i = 0;
    float peak = 0.0f;
#if QUIRO_EQ_SSE2
    const auto signBit = _mm_set1_ps (-0.0f);
    auto peaks = _mm_setzero_ps();
    auto unordered = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
    {
        const auto v = _mm_loadu_ps (samples + i);
        peaks = _mm_max_ps (peaks, _mm_andnot_ps (signBit, v));
        unordered = _mm_or_ps (unordered, _mm_cmpunord_ps (v, v));
    }
    if (_mm_movemask_ps (unordered) != 0)
        return std::numeric_limits<float>::quiet_NaN();
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);
    peak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif
    for (; i < count; ++i)
    {
        const auto magnitude = std::abs (samples[i]);
        if (! (magnitude <= std::numeric_limits<float>::max()))
            return magnitude;
        peak = std::max (peak, magnitude);
    }
    return peak;
}

inline bool allFinite (const float* samples, int count) noexcept
{
    int i = 0;
#if QUIRO_EQ_SSE2
    const auto signBit = _mm_set1_ps (-0.0f);
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    auto finite = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    for (; i + 4 <= count; i += 4)
        finite = _mm_and_ps (finite, _mm_cmple_ps (_mm_andnot_ps (signBit, _mm_loadu_ps (samples + i)), largest));
    if (_mm_movemask_ps (finite) != 15)
        return false;
#endif
    for (; i < count; ++i)
        if (! (std::abs (samples[i]) <= std::numeric_limits<float>::max()))
            return false;
    return true;
}

//==============================================================================
inline double makeLanes (const double* values, double*) noexcept
{
    return values[0];
}

inline StereoLane makeLanes (const double* values, StereoLane*) noexcept
{
#if QUIRO_EQ_SSE2
    return {_mm_set_pd (values[1], values[0])};
#else
    return {values[0], values[1]};
#endif
}

// Finishes the frame a checked pass stopped at: each channel whose output
// is not finite gets 0 and has its filter states cleared, so the fault
// cannot ring on. Returns a bit per lane that was cleared.
template <typename Lane>
unsigned recoverNonFiniteFrame (CascadeRun<Lane>& run, float* left, float* right, int i) noexcept
{
    auto out = run.stoppedOutput;
    unsigned clearedLanes = 0;

    for (int lane = 0; lane < laneCount<Lane>(); ++lane)
    {
        if (isFiniteAsFloat (getLane (out, lane)))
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
    return clearedLanes;
}
} // namespace quiroeq

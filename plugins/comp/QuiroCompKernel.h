#pragma once

#include "QuiroBrokenInput.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The compressor's sample loop and what it works on. QuiroCompKernels.cpp
// builds the loop twice, for baseline x86-64 and for AVX2 with FMA; the
// processor picks one in prepareToPlay.
namespace QuiroCompKernel
{
constexpr float detectorFloorDb = -90.0f;
constexpr float kneeWidthDb = 6.0f;
constexpr float maxLiftDb = 12.0f;
constexpr float minChangeDb = -12.0f;
constexpr float maxChangeDb = 24.0f;
constexpr float minTimeMs = 0.1f;
constexpr float gainGlidePerSample = 0.0025f;
constexpr float saturationOnAbove = 0.0001f;
constexpr float detectorHighpassOnAboveHz = 1.0f;

// 20 / ln 10 and its inverse: the sample loop converts decibels through
// the natural log and exp, which are cheaper than log10 and pow and agree
// with them to float rounding.
constexpr float decibelsPerNeper = 8.685889638065037f;
constexpr float nepersPerDecibel = 0.11512925464970229f;

// Samples per pass of the loop: its scratch arrays stay on the stack and in
// the first-level cache.
constexpr std::size_t subBlockCapacity = 64;

using QuiroBrokenInput::containsBrokenSamples;
using QuiroBrokenInput::isUsableSample;
using QuiroBrokenInput::replaceBrokenSamplesWithZero;

// The gain computer with its per-ratio constants worked out once.
struct GainCurve
{
    explicit GainCurve (float ratio) noexcept
        : compresses (ratio >= 1.0f)
        , slope (1.0f - 1.0f / ratio)
        , liftFactor (1.0f / ratio - 1.0f)
    {
    }

    float targetChangeDb (float overDb) const noexcept
    {
        return compresses ? reductionDb (overDb) : liftDb (overDb);
    }

    // Branch-free, so that loops over a block vectorise.
    float reductionDb (float overDb) const noexcept
    {
        const float knee = slope * overDb * overDb / (kneeWidthDb * 2.0f);
        const float line = slope * (overDb - kneeWidthDb * 0.5f);
        const float reduction = overDb >= kneeWidthDb ? line : (overDb > 0.0f ? knee : 0.0f);
        return std::min (reduction, maxChangeDb);
    }

    float liftDb (float overDb) const noexcept
    {
        const float lift = std::min (maxLiftDb, liftFactor * -overDb * 0.35f);
        return overDb < 0.0f ? std::max (-lift, minChangeDb) : 0.0f;
    }

    bool compresses;
    float slope;
    float liftFactor;
};

// Everything the sample loop needs that stays fixed over a block.
struct BlockSettings
{
    float sampleRate;
    float thresholdDb;
    GainCurve curve;
    float attackCoefficient;
    float releaseCoefficient; // used while auto release is off
    bool autoRelease;
    float autoReleaseShortestMs, autoReleaseSpanMs, releaseScale;
    float limitLow, limitHigh;
    float powerCoefficient;
    float compensationMin, compensationMax;
};

struct BlockTotals
{
    float detectorPeak = 0.0f;
    float outputPeak = 0.0f;
    float maxReductionDb = 0.0f;
    double inputSumOfSquares = 0.0;
    double outputSumOfSquares = 0.0;
};

// One piece of the block: the sanitised dry copy is the input, the host's
// main channels receive the output.
struct ChunkChannels
{
    const float* dry[2]{};
    float* out[2]{};
    const float* detector[2]{};
    int numMain = 0;
    int numDetector = 0;
    bool mainHasBrokenSamples = false;
    bool detectorHasBrokenSamples = false;
};

// The evolving processing state, copied into locals for a chunk so that the
// output writes cannot alias it.
struct LoopState
{
    juce::SmoothedValue<float> mix, gain, amount, compensation, cutoff;
    float envelopeDb = 0.0f, applied = 1.0f;
    float detector[2]{}, warmth[2]{}, inPower[2]{}, outPower[2]{};
};

using ChunkFunction = void (*) (const ChunkChannels& io, int numSamples, const BlockSettings& settings, LoopState& state, BlockTotals& totals) noexcept;

// Runs one chunk of a block through the loop, in sub-blocks, advancing state.
namespace baseline
{
    void processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& settings, LoopState& state, BlockTotals& totals) noexcept;
}
namespace avx2
{
    void processChunk (const ChunkChannels& io, int numSamples, const BlockSettings& settings, LoopState& state, BlockTotals& totals) noexcept;
}

// The build the CPU and QUIRO_SIMD allow.
ChunkFunction selectChunkFunction() noexcept;
} // namespace QuiroCompKernel

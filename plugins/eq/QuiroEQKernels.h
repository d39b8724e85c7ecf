#pragma once

#include "QuiroEQCascade.h"

// The cascade's fast pass, built for baseline x86-64 and for AVX2 with FMA
// (QuiroEQKernels.cpp); the processor picks one build in prepareToPlay.
namespace quiroeq
{
struct CascadeKernels
{
    void (*stereo) (SoloPath path, CascadeRun<StereoLane>& run, const FramePointers& io, int count) noexcept;
    void (*mono) (SoloPath path, CascadeRun<double>& run, const FramePointers& io, int count) noexcept;
};

// The build the CPU and QUIRO_SIMD allow.
const CascadeKernels& selectCascadeKernels() noexcept;
} // namespace quiroeq

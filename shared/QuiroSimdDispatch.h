#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>

// Which build of a processor's hot loops runs: the one for baseline x86-64
// (SSE2), or the one compiled for AVX2 with FMA. A processor asks once, in
// prepareToPlay, and keeps the answer.
//
// A module compiles its loops twice in one translation unit, the second copy
// between QUIRO_SIMD_AVX2_BEGIN and QUIRO_SIMD_AVX2_END. Code outside that
// region (JUCE, the standard library, our headers) stays baseline, so nothing
// shared between the two copies ever needs the newer instructions.
//
// The environment variable QUIRO_SIMD=baseline forces the baseline build, so
// that the test suite can run on both paths on a machine that has AVX2.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QUIRO_SIMD_HAS_AVX2_PATH 1
// A function compiled for AVX2 with FMA, with everything it calls inlined
// into it, so that templates shared with the baseline build are compiled
// again for the newer instructions.
#define QUIRO_SIMD_AVX2_FLATTENED __attribute__ ((target ("avx2,fma"), flatten))
#if defined(__clang__)
#define QUIRO_SIMD_AVX2_BEGIN _Pragma ("clang attribute push (__attribute__ ((target (\"avx2,fma\"))), apply_to = function)")
#define QUIRO_SIMD_AVX2_END _Pragma ("clang attribute pop")
#else
#define QUIRO_SIMD_AVX2_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2,fma\")")
#define QUIRO_SIMD_AVX2_END _Pragma ("GCC pop_options")
#endif
#else
#define QUIRO_SIMD_HAS_AVX2_PATH 0
#endif

namespace QuiroSimd
{
enum class Path
{
    baseline,
    avx2
};

inline bool cpuSupportsAvx2Path() noexcept
{
#if QUIRO_SIMD_HAS_AVX2_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

inline bool environmentForcesBaseline() noexcept
{
    const char* value = std::getenv ("QUIRO_SIMD");
    return value != nullptr && std::strcmp (value, "baseline") == 0;
}

namespace detail
{
    // 0: no override; otherwise the forced path plus one.
    inline std::atomic<int>& pathOverride() noexcept
    {
        static std::atomic<int> value{0};
        return value;
    }
} // namespace detail

// What the CPU and the environment allow, worked out once per process.
inline Path naturalPath() noexcept
{
    static const Path path = (cpuSupportsAvx2Path() && ! environmentForcesBaseline()) ? Path::avx2 : Path::baseline;
    return path;
}

// The path a processor should take from its next prepareToPlay on.
inline Path selectPath() noexcept
{
    const int forced = detail::pathOverride().load();
    if (forced == 0)
        return naturalPath();

    const auto path = static_cast<Path> (forced - 1);
    return path == Path::avx2 && ! cpuSupportsAvx2Path() ? Path::baseline : path;
}

// For tests that compare both paths in one process; the AVX2 path is
// granted only where the CPU has it.
inline void forcePathForTesting (Path path) noexcept
{
    detail::pathOverride().store (static_cast<int> (path) + 1);
}
inline void clearPathForTesting() noexcept
{
    detail::pathOverride().store (0);
}
} // namespace QuiroSimd

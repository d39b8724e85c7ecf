// The counter behind the real-time checks sees what JUCE really does on a
// thread: heap work through HeapBlock (malloc and realloc, not new) and
// CriticalSection locks. Only the armed thread is charged.
#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// Lets a pointer escape, so the compiler cannot drop an allocation that
// is freed unused.
template <typename T>
T* escape (T* p)
{
    asm volatile(""
                 :
                 : "g"(p)
                 : "memory");
    return p;
}

} // namespace

// A macro: GTEST_SKIP only leaves the function it is written in.
#define SKIP_UNLESS_C_HEAP_IS_COUNTED()             \
    if (! AllocationCounter::countsCHeapAndLocks()) \
    GTEST_SKIP() << "a sanitizer owns the C heap and the mutex functions in this build"

TEST (AllocationCounter, CountsAudioBufferResizesThroughTheCHeap)
{
    SKIP_UNLESS_C_HEAP_IS_COUNTED();

    juce::AudioBuffer<float> buffer (2, 64);

    AllocationCounter::Counts grow, keep;
    {
        AllocationCounter::Scope scope;
        buffer.setSize (2, 8192);
        grow = scope.counts();
    }
    {
        // Shrinking with avoidReallocating keeps the memory: nothing to count.
        AllocationCounter::Scope scope;
        buffer.setSize (2, 512, false, false, true);
        keep = scope.counts();
    }

    EXPECT_GE (grow.allocations, 1u);
    EXPECT_GE (grow.releases, 1u);
    EXPECT_EQ (keep.total(), 0u);
}

TEST (AllocationCounter, CountsEachMemberOfTheCAllocationFamily)
{
    SKIP_UNLESS_C_HEAP_IS_COUNTED();

    AllocationCounter::Counts counts;
    {
        AllocationCounter::Scope scope;
        void* a = escape (std::malloc (16));
        void* b = escape (std::calloc (4, 8));
        a = escape (std::realloc (a, 4096));
        void* c = escape (std::aligned_alloc (64, 128));
        void* d = nullptr;
        const int failed = posix_memalign (&d, 64, 128);
        escape (d);
        std::free (a);
        std::free (b);
        std::free (c);
        std::free (d);
        std::free (nullptr); // releases nothing
        counts = scope.counts();
        EXPECT_EQ (failed, 0);
    }

    EXPECT_EQ (counts.allocations, 5u);
    EXPECT_EQ (counts.releases, 4u);
}

TEST (AllocationCounter, CountsCriticalSectionAndMutexLocks)
{
    SKIP_UNLESS_C_HEAP_IS_COUNTED();

    juce::CriticalSection section;
    std::mutex mutex;

    AllocationCounter::Counts counts;
    {
        AllocationCounter::Scope scope;
        {
            const juce::ScopedLock lock (section);
        }
        {
            const std::lock_guard<std::mutex> lock (mutex);
        }
        counts = scope.counts();
    }

    EXPECT_EQ (counts.locks, 2u);
    EXPECT_EQ (counts.allocations, 0u);
}

TEST (AllocationCounter, CountsNewAndDeleteInEveryBuild)
{
    AllocationCounter::Counts counts;
    {
        AllocationCounter::Scope scope;
        delete escape (new int (3));
        counts = scope.counts();
    }

    // new reaches the heap once, whichever layer counts it.
    EXPECT_EQ (counts.allocations, 1u);
    EXPECT_EQ (counts.releases, 1u);
}

TEST (AllocationCounter, ChargesOnlyTheArmedThread)
{
    std::atomic<bool> go{false}, done{false};
    juce::CriticalSection section;

    std::thread other ([&]
                       {
                           while (! go.load())
                               std::this_thread::yield();

                           std::free (escape (std::malloc (100)));
                           delete escape (new int (1));
                           const juce::ScopedLock lock (section);
                           done.store (true); });

    std::size_t count = 0;
    {
        AllocationCounter::Scope scope;
        go.store (true);
        while (! done.load())
            std::this_thread::yield();
        count = scope.count();
    }

    other.join();
    EXPECT_EQ (count, 0u);
}

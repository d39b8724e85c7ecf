#pragma once

#include <cstddef>

// Counts what a real-time thread must not do, on the calling thread only,
// while armed: heap allocation and release (operator new and delete, and the
// C family malloc, calloc, realloc, free, posix_memalign, aligned_alloc,
// memalign) and locking a mutex (pthread_mutex_lock, behind
// juce::CriticalSection and std::mutex). The test binary replaces these
// functions to do the counting.
//
// Under AddressSanitizer or ThreadSanitizer the sanitizer owns the C heap
// (and ThreadSanitizer the mutex functions), so only operator new and delete
// are counted there; countsCHeapAndLocks() says which build this is.
namespace AllocationCounter
{
struct Counts
{
    std::size_t allocations = 0; // new, malloc, calloc, realloc and the aligned forms
    std::size_t releases = 0;    // delete and free of a non-null pointer
    std::size_t locks = 0;       // pthread_mutex_lock

    std::size_t total() const noexcept { return allocations + releases + locks; }
};

void arm();
Counts disarmCounts();
std::size_t disarm(); // everything counted since arm()

bool countsCHeapAndLocks() noexcept;

struct Scope
{
    Scope() { arm(); }
    ~Scope() { counts(); }

    std::size_t count() { return counts().total(); }

    Counts counts()
    {
        if (! done)
        {
            result = disarmCounts();
            done = true;
        }
        return result;
    }

private:
    Counts result;
    bool done = false;
};
} // namespace AllocationCounter

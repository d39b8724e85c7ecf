/*
 * Replaces the global allocation operators so a test can count the allocations its own thread
 * makes between arm() and disarm(). Memory comes from the C allocator whether or not counting is
 * on, and frees are not counted.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Only the thread that armed the counter counts: the processor starts no
    // threads, and JUCE's own background threads must not be charged to it.
    thread_local bool armed = false;
    thread_local std::size_t allocations = 0;

    void* allocate (std::size_t size)
    {
        if (armed)
            ++allocations;

        // A zero-byte malloc may return null, which would look like a failure, so one byte is
        // requested.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (armed)
            ++allocations;

        auto align = static_cast<std::size_t> (alignment);
        // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64
        // become 128. Size 0 stays 0 and is replaced by one alignment unit.
        auto rounded = (size + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;

        throw std::bad_alloc();
    }
} // namespace

void AllocationCounter::arm()
{
    // Starts from zero, so counts from an earlier run do not add up.
    allocations = 0;
    armed = true;
}

std::size_t AllocationCounter::disarm()
{
    armed = false;
    return allocations;
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        ++allocations;

    // This form must not throw, so a failed request returns null.
    return std::malloc (size == 0 ? 1 : size);
}

// Forwards to the single form, which counts it once.
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Plain and aligned blocks both come from the C allocator, so free fits either kind.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
